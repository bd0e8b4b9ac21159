/*
 * Finds the qualifier directories of a resource root and describes their names as JSON. Both ways
 * of making a ResourceDirectory, from one location or from a listing of the root, pass through
 * accepts_name, and each result shares ownership of its resource. The qualifiers are not stored:
 * they are worked out from the directory's path on each call.
 */
#include "resource_directory.h"

#include "utils/fs.h"
#include "utils/path.h"
#include "utils/qualifier/utils_impl.h"
#include "utils/unicode.h"

namespace quorin_project_detector::resource_directory {

using ResourceShare = std::shared_ptr<const resource::Resource>;

namespace {

// Case matters: "Base" is not a fixed name and goes to the qualifier analysis.
bool is_fixed_name(std::string_view name) { return name == "base" || name == "rawfile" || name == "resfile"; }

}  // namespace

bool accepts_name(std::string_view name) {
  return is_fixed_name(name) || !utils::qualifier::analyze_qualifier(name).empty();
}

std::optional<ResourceDirectory> make_resource_directory(const ResourceShare& resource, std::string_view location) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  if (!utils::fs::is_directory(uri.fs_path_text())) return std::nullopt;
  if (!accepts_name(utils::uri::basename(uri))) return std::nullopt;  // still percent-encoded
  return ResourceDirectory{std::move(uri), resource};
}

std::vector<ResourceDirectory> find_resource_directories(const ResourceShare& resource) {
  std::vector<ResourceDirectory> directories;
  const std::string base = resource->folder();
  auto listing = utils::fs::Directory::open(base);
  // A root that cannot be opened gives an empty list, which covers a default root that does not
  // exist.
  if (!listing) return directories;
  utils::fs::DirectoryEntry entry;
  while (listing->next(entry)) {
    // Status without following links: a link to a directory is not listed.
    if (listing->entry_type(entry) != utils::fs::FileType::Directory) continue;
    // Makes an owned copy, since entry.name is valid only until the next call of next().
    std::string name = utils::utf8_lossy(entry.name);
    if (!accepts_name(name)) continue;
    directories.push_back(ResourceDirectory{utils::uri::Uri::file(utils::path::join(base, name)), resource});
  }
  return directories;
}

utils::JsonValue qualifiers(const ResourceDirectory& directory) {
  const std::string folder = directory.folder();
  std::string_view name = utils::path::last_component(folder);
  if (name == "." || name == "..") name = {};
  // Tested before the analysis, so "base" gives the text "base" and not an array.
  if (is_fixed_name(name)) return utils::JsonValue::from_text(std::string(name));
  utils::JsonArray list;
  // The loop owns the analysed list, so each value can be moved out of it.
  for (utils::qualifier::Qualifier& qualifier : utils::qualifier::analyze_qualifier(name)) {
    list.push_back(utils::JsonValue::from_members({
        {"qualifier_type", utils::JsonValue::from_text(std::string(utils::qualifier::qualifier_type_name(qualifier.type)))},
        {"qualifier_value", utils::JsonValue::from_text(std::move(qualifier.value))},
    }));
  }
  return utils::JsonValue::from_array(std::move(list));
}

}  // namespace quorin_project_detector::resource_directory
