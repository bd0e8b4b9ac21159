#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec qualifier_utils_class() { return {binding::ClassId::QualifierUtils, {}}; }

}  // namespace quorin_project_detector
