#pragma once
// A resource root of a product: the folder that holds its resource directories.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product.h"
#include "utils/uri.h"

namespace quorin_project_detector::resource {

struct Resource {
  utils::uri::Uri uri;
  std::shared_ptr<const product::Product> product;

  // The resource root folder: the file-system path of `uri` as text.
  std::string folder() const { return uri.fs_path_text(); }
};

// A resource for the folder at `location` (absolute path or URL text), links followed; nothing
// when it is not an existing directory.
std::optional<Resource> make_resource(const std::shared_ptr<const product::Product>& product,
                                      std::string_view location);

// The resource roots that the product's target lists (existing directories only), or the
// default root, untested, when the target lists none; empty when the product has no target.
std::vector<Resource> find_resources(const std::shared_ptr<const product::Product>& product);

}  // namespace quorin_project_detector::resource
