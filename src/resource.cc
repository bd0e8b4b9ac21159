#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec resource_class() { return {binding::ClassId::Resource, {}}; }

}  // namespace quorin_project_detector
