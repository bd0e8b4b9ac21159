#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec module_class() { return {binding::ClassId::Module, {}}; }

}  // namespace quorin_project_detector
