#include "element_directory.h"

#include "binding/classes.h"
#include "utils/fs.h"
#include "utils/path.h"
#include "utils/unicode.h"

namespace quorin_project_detector {
namespace element_directory {

using binding::ParentLink;
using resource_directory::ResourceDirectory;

std::optional<ElementDirectory> element_directory_of(const ParentLink<ResourceDirectory>& resource_directory) {
  utils::uri::Uri uri =
      utils::uri::Uri::file(utils::utf8_lossy(utils::path::join(resource_directory->folder(), "element")));
  if (!utils::fs::is_directory(uri.fs_path_text())) return std::nullopt;
  return ElementDirectory{std::move(uri), resource_directory};
}

namespace {

std::optional<ElementDirectory> from(ParentLink<ResourceDirectory> resource_directory) {
  return element_directory_of(resource_directory);
}

binding::ParentInstance get_resource_directory(const ElementDirectory& self) {
  return binding::parent_instance(self.resource_directory);
}

utils::uri::Uri get_uri(const ElementDirectory& self) { return self.uri; }

}  // namespace
}  // namespace element_directory

binding::ClassSpec element_directory_class() {
  using namespace element_directory;
  return {binding::ClassId::ElementDirectory,
          {
              binding::static_method<&from>("from"),
              binding::method<&get_resource_directory>("getResourceDirectory"),
              binding::method<&get_uri>("getUri"),
          }};
}

}  // namespace quorin_project_detector
