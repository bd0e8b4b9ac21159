/*
 * Turns the "targets" of a module's profile into products and works out the source and resource
 * folders of each. A product holds only its name and a share of the module, so later queries look
 * its target up again by that name through find_target. The two public directory functions differ
 * only in the section, list and default folder they select; both run through directories, which
 * takes its paths from target_folders.
 */
#include "product.h"

#include "utils/path.h"

namespace quorin_project_detector::product {

const utils::JsonValue* find_target(const Product& product) {
  const utils::JsonValue* targets = product.module->build_profile.parsed.find_array("targets");
  if (targets == nullptr) return nullptr;
  for (const utils::JsonValue& target : targets->items) {
    const utils::JsonValue* name = target.find("name");
    // A missing or non-text name compares as "", so a product with an empty name matches the first
    // target that has no usable name.
    const std::string_view text = name != nullptr && name->is_text() ? std::string_view(name->text) : std::string_view();
    if (text == product.name) return &target;
  }
  return nullptr;
}

std::string_view folder_name(const Product& product) {
  // The result may view the product's own name, so it must not outlive the product or a change to
  // that name.
  return product.name == "default" ? std::string_view("main") : std::string_view(product.name);
}

std::string default_folder(const Product& product, bool resources) {
  // For the product "default" of a module in /ws/entry this gives /ws/entry/src/main, and with
  // resources set /ws/entry/src/main/resources.
  std::string folder = utils::path::join(utils::path::join(product.module->folder(), "src"), folder_name(product));
  return resources ? utils::path::join(folder, "resources") : folder;
}

std::vector<std::string> target_folders(const Product& product, const utils::JsonValue& target,
                                        std::string_view section, std::string_view list,
                                        std::string_view fallback, bool* listed) {
  const utils::JsonValue* group = target.find_object(section);
  const utils::JsonValue* folders = group != nullptr ? group->find_array(list) : nullptr;
  std::vector<std::string> result;
  *listed = folders != nullptr && !folders->items.empty();
  if (!*listed) {
    // The fallback is copied, since the caller may pass a view of a temporary string, as
    // directories does.
    result.emplace_back(fallback);
    return result;
  }
  const std::string module_folder = product.module->folder();
  result.reserve(folders->items.size());
  for (const utils::JsonValue& folder : folders->items) {
    // An element that is not text is joined as "" rather than dropped, so the result has one
    // folder per listed element.
    result.push_back(utils::path::clean(utils::path::join(module_folder, folder.is_text() ? folder.text : "")));
  }
  return result;
}

std::vector<Product> find_products(const std::shared_ptr<const module::Module>& module) {
  std::vector<Product> products;
  const utils::JsonValue* targets = module->build_profile.parsed.find_array("targets");
  if (targets == nullptr) return products;
  products.reserve(targets->items.size());
  for (const utils::JsonValue& target : targets->items) products.push_back(Product{target.text_or_empty("name"), module});
  return products;
}

std::optional<utils::JsonValue> current_target_config(const Product& product) {
  const utils::JsonValue* target = find_target(product);
  if (target == nullptr) return std::nullopt;
  // The copy does not depend on the module's tree, unlike the pointer from find_target.
  return *target;
}

namespace {

// The target's listed folders, or the default folder src/<folder name>[/resources].
std::vector<utils::uri::Uri> directories(const Product& product, std::string_view section, std::string_view list,
                                         bool resources) {
  std::vector<utils::uri::Uri> uris;
  const utils::JsonValue* target = find_target(product);
  // Without a target not even the default folder is given; the fallback is only for a target that
  // lists nothing.
  if (target == nullptr) return uris;
  bool listed = false;
  for (const std::string& folder :
       target_folders(product, *target, section, list, default_folder(product, resources), &listed)) {
    uris.push_back(utils::uri::Uri::file(folder));
  }
  return uris;
}

}  // namespace

std::vector<utils::uri::Uri> source_directories(const Product& product) {
  return directories(product, "source", "sourceRoots", false);
}

std::vector<utils::uri::Uri> resource_directories(const Product& product) {
  return directories(product, "resource", "directories", true);
}

}  // namespace quorin_project_detector::product
