#pragma once
// A product of a module: one entry of the module profile's "targets".
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module.h"
#include "utils/json_value.h"

namespace quorin_project_detector::product {

struct Product {
  std::string name;  // the target's "name", "" when it has none
  std::shared_ptr<const module::Module> module;
};

// One product per element of the module profile's "targets", in that order.
std::vector<Product> find_products(const std::shared_ptr<const module::Module>& module);

// A copy of the target that find_target gives; nothing when there is none.
std::optional<utils::JsonValue> current_target_config(const Product& product);

// The target's listed source folders ("source"/"sourceRoots"), or src/<folder name> when it
// lists none; empty when the product has no target.
std::vector<utils::uri::Uri> source_directories(const Product& product);

// As source_directories for "resource"/"directories", the default being src/<folder name>/resources.
std::vector<utils::uri::Uri> resource_directories(const Product& product);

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
