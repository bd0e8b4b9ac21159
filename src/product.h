#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "binding/instances.h"
#include "module.h"
#include "utils/json_value.h"

namespace quorin_project_detector::product {

struct Product {
  static constexpr binding::ClassId class_id = binding::ClassId::Product;
  std::string name;
  binding::ParentLink<module::Module> module;
};

// The first "targets" element of the module's current profile whose name is the product's;
// nullptr when there is none. Points into the module's tree.
const utils::JsonValue* find_target(const Product& product);

// The product's name, with "default" giving "main".
std::string_view folder_name(const Product& product);

// The folder used when the target lists none: src/<folder name> under the module folder, and
// below it "resources" for the resource roots. Not cleaned.
std::string default_folder(const Product& product, bool resources);

// The folders that a target lists under `section` ("source"/"sourceRoots" or
// "resource"/"directories"), each joined onto the module folder and cleaned; the default folder
// (`fallback`) when the list is missing, not an array or empty. `listed` tells which case held.
std::vector<std::string> target_folders(const Product& product, const utils::JsonValue& target,
                                        std::string_view section, std::string_view list,
                                        std::string_view fallback, bool* listed);

}  // namespace quorin_project_detector::product
