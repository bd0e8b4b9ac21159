#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec element_json_file_reference_class() { return {binding::ClassId::ElementJsonFileReference, {}}; }

}  // namespace quorin_project_detector
