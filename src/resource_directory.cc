#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec resource_directory_class() { return {binding::ClassId::ResourceDirectory, {}}; }

}  // namespace quorin_project_detector
