/*
 * Builds the record that ties an existing element folder to its shared resource directory.
 */
#include "element_directory.h"

#include "utils/fs.h"
#include "utils/path.h"
#include "utils/unicode.h"

namespace quorin_project_detector::element_directory {

std::optional<ElementDirectory> element_directory_of(
    const std::shared_ptr<const resource_directory::ResourceDirectory>& resource_directory) {
  utils::uri::Uri uri =
      utils::uri::Uri::file(utils::utf8_lossy(utils::path::join(resource_directory->folder(), "element")));
  // Tests the path read back from the URI, so the folder checked is the one folder() later
  // returns.
  if (!utils::fs::is_directory(uri.fs_path_text())) return std::nullopt;
  return ElementDirectory{std::move(uri), resource_directory};
}

}  // namespace quorin_project_detector::element_directory
