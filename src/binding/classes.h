#pragma once
// The class table: each exported class's source file defines its entry.
#include "binding/frame.h"

namespace quorin_project_detector {

binding::ClassSpec project_detector_class();
binding::ClassSpec project_class();
binding::ClassSpec module_class();
binding::ClassSpec product_class();
binding::ClassSpec resource_class();
binding::ClassSpec resource_directory_class();
binding::ClassSpec element_directory_class();
binding::ClassSpec element_json_file_class();
binding::ClassSpec element_json_file_reference_class();
binding::ClassSpec uri_class();
binding::ClassSpec qualifier_utils_class();

}  // namespace quorin_project_detector
