#include "binding/classes.h"

namespace quorin_project_detector {

binding::ClassSpec element_json_file_class() { return {binding::ClassId::ElementJsonFile, {}}; }

}  // namespace quorin_project_detector
