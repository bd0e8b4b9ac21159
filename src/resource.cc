#include "resource.h"

#include "binding/classes.h"
#include "utils/fs.h"
#include "utils/path.h"

namespace quorin_project_detector {
namespace resource {

using binding::ParentLink;
using product::Product;

std::optional<Resource> make_resource(std::string_view location, const ParentLink<Product>& product) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  if (!utils::fs::is_directory(uri.fs_path_text())) return std::nullopt;
  return Resource{std::move(uri), product};
}

std::vector<Resource> find_resources(const ParentLink<Product>& product) {
  std::vector<Resource> resources;
  const Product& self = product.get();
  const utils::JsonValue* target = product::find_target(self);
  if (target == nullptr) return resources;
  const std::string default_root = product::default_folder(self, true);
  bool listed = false;
  std::vector<std::string> folders =
      product::target_folders(self, *target, "resource", "directories", default_root, &listed);
  if (!listed) {
    // The default root is given whether or not it exists.
    resources.push_back(Resource{utils::uri::Uri::file(default_root), product});
    return resources;
  }
  // Listed folders replace the default, even when none of them exists.
  for (const std::string& folder : folders) {
    if (auto made = make_resource(folder, product)) resources.push_back(std::move(*made));
  }
  return resources;
}

namespace {

std::optional<Resource> create(ParentLink<Product> product, std::string location) {
  return make_resource(location, product);
}

std::vector<Resource> find_all(ParentLink<Product> product) { return find_resources(product); }

binding::ParentInstance get_product(const Resource& self) { return binding::parent_instance(self.product); }

utils::uri::Uri get_uri(const Resource& self) { return self.uri; }

}  // namespace
}  // namespace resource

binding::ClassSpec resource_class() {
  using namespace resource;
  return {binding::ClassId::Resource,
          {
              binding::static_method<&create>("create"),
              binding::static_method<&find_all>("findAll"),
              binding::method<&get_product>("getProduct"),
              binding::method<&get_uri>("getUri"),
          }};
}

}  // namespace quorin_project_detector
