#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec element_directory_class() { return {binding::ClassId::ElementDirectory, {}}; }

}  // namespace quorin_project_detector
