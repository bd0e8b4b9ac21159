#pragma once
// The "element" folder directly inside a resource directory.
#include <optional>
#include <string>

#include "binding/instances.h"
#include "resource_directory.h"
#include "utils/uri.h"

namespace quorin_project_detector::element_directory {

struct ElementDirectory {
  static constexpr binding::ClassId class_id = binding::ClassId::ElementDirectory;
  utils::uri::Uri uri;
  binding::ParentLink<resource_directory::ResourceDirectory> resource_directory;

  // The folder: the file-system path of `uri` as text.
  std::string folder() const { return uri.fs_path_text(); }
};

// The resource directory's "element" folder (links followed); nothing when it is not a directory.
std::optional<ElementDirectory> element_directory_of(
    const binding::ParentLink<resource_directory::ResourceDirectory>& resource_directory);

}  // namespace quorin_project_detector::element_directory
