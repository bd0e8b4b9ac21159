#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec product_class() { return {binding::ClassId::Product, {}}; }

}  // namespace quorin_project_detector
