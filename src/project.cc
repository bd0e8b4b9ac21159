#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec project_class() { return {binding::ClassId::Project, {}}; }

}  // namespace quorin_project_detector
