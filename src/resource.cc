/*
 * Turns the resource folders of a product's target into resource roots that share ownership of the
 * product. find_resources sends each listed folder through make_resource, which keeps only
 * existing directories, while the default root bypasses that test.
 */
#include "resource.h"

#include "utils/fs.h"
#include "utils/path.h"

namespace quorin_project_detector::resource {

using product::Product;
using ProductShare = std::shared_ptr<const Product>;

std::optional<Resource> make_resource(const ProductShare& product, std::string_view location) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  if (!utils::fs::is_directory(uri.fs_path_text())) return std::nullopt;
  return Resource{std::move(uri), product};
}

std::vector<Resource> find_resources(const ProductShare& product) {
  std::vector<Resource> resources;
  const Product& self = *product;
  const utils::JsonValue* target = product::find_target(self);
  if (target == nullptr) return resources;
  const std::string default_root = product::default_folder(self, true);
  bool listed = false;
  std::vector<std::string> folders =
      product::target_folders(self, *target, "resource", "directories", default_root, &listed);
  // The flag decides, not whether `folders` is empty, so a target that lists folders never falls
  // back to the default root.
  if (!listed) {
    // The default root is given whether or not it exists.
    resources.push_back(Resource{utils::uri::Uri::file(default_root), product});
    return resources;
  }
  // Listed folders replace the default, even when none of them exists.
  for (const std::string& folder : folders) {
    // A folder that fails the directory test is skipped without an error; the others keep their
    // order.
    if (auto made = make_resource(product, folder)) resources.push_back(std::move(*made));
  }
  return resources;
}

}  // namespace quorin_project_detector::resource
