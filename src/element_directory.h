#pragma once
// The "element" folder directly inside a resource directory.
#include <memory>
#include <optional>
#include <string>

#include "resource_directory.h"
#include "utils/uri.h"

namespace quorin_project_detector::element_directory {

struct ElementDirectory {
  utils::uri::Uri uri;
  std::shared_ptr<const resource_directory::ResourceDirectory> resource_directory;

  // The folder: the file-system path of `uri` as text.
  std::string folder() const { return uri.fs_path_text(); }
};

// The resource directory's "element" folder (links followed); nothing when it is not a directory.
std::optional<ElementDirectory> element_directory_of(
    const std::shared_ptr<const resource_directory::ResourceDirectory>& resource_directory);

}  // namespace quorin_project_detector::element_directory
