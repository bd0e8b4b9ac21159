#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec uri_class() { return {binding::ClassId::Uri, {}}; }

}  // namespace quorin_project_detector
