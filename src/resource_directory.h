#pragma once
// A qualifier directory directly inside a resource root: "base", "rawfile", "resfile", or a
// directory whose name the qualifier analysis splits into qualifiers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource.h"
#include "utils/json_value.h"
#include "utils/uri.h"

namespace quorin_project_detector::resource_directory {

struct ResourceDirectory {
  utils::uri::Uri uri;
  std::shared_ptr<const resource::Resource> resource;

  // The directory: the file-system path of `uri` as text.
  std::string folder() const { return uri.fs_path_text(); }
};

// "base", "rawfile" and "resfile" exactly, or any name with at least one qualifier.
bool accepts_name(std::string_view name);

// A resource directory for `location` (absolute path or URL text), links followed; nothing when
// it is not a directory or the last segment of its URL path fails the name test.
std::optional<ResourceDirectory> make_resource_directory(const std::shared_ptr<const resource::Resource>& resource,
                                                         std::string_view location);

// The accepted sub-directories of the resource root, in listing order; links are not listed.
std::vector<ResourceDirectory> find_resource_directories(const std::shared_ptr<const resource::Resource>& resource);

// The fixed name as text, or an array of {"qualifier_type", "qualifier_value"} objects.
utils::JsonValue qualifiers(const ResourceDirectory& directory);

}  // namespace quorin_project_detector::resource_directory
