#pragma once
// A resource root of a product: the folder that holds its resource directories.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/instances.h"
#include "product.h"
#include "utils/uri.h"

namespace quorin_project_detector::resource {

struct Resource {
  static constexpr binding::ClassId class_id = binding::ClassId::Resource;
  utils::uri::Uri uri;
  binding::ParentLink<product::Product> product;

  // The resource root folder: the file-system path of `uri` as text.
  std::string folder() const { return uri.fs_path_text(); }
};

// A resource for the folder at `location` (absolute path or URL text), links followed; nothing
// when it is not an existing directory. The resource holds its own copy of `product`.
std::optional<Resource> make_resource(std::string_view location, const binding::ParentLink<product::Product>& product);

// The resource roots that the product's target lists (existing directories only), or the
// default root, untested, when the target lists none; empty when the product has no target.
std::vector<Resource> find_resources(const binding::ParentLink<product::Product>& product);

}  // namespace quorin_project_detector::resource
