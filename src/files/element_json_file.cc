#include "files/element_json_file.h"

#include "utils/fs.h"
#include "utils/path.h"
#include "utils/unicode.h"

namespace quorin_project_detector::files::element_json_file {

using DirectoryShare = std::shared_ptr<const element_directory::ElementDirectory>;

namespace {

// Only regular files are read, opened without blocking: a path that became a FIFO or a device
// reads as empty instead of stalling the caller.
std::shared_ptr<const std::string> shared_text(std::optional<std::string> text) {
  return std::make_shared<const std::string>(std::move(text).value_or(std::string()));
}

std::shared_ptr<const std::string> read_content(std::string_view path) {
  return shared_text(utils::fs::read_utf8_file(path));
}

// A listed name with the extension "json": a "." that is not the first character, and "json"
// after the last one.
bool has_json_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

}  // namespace

std::optional<ElementJsonFile> make_element_json_file(const DirectoryShare& element_directory,
                                                      std::string_view location) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  const std::string path = uri.fs_path_text();
  if (!path.ends_with(".json")) return std::nullopt;
  if (!utils::fs::is_regular_file(path)) return std::nullopt;
  std::shared_ptr<JsonParser> parser = JsonParser::make();
  if (parser == nullptr) return std::nullopt;
  return ElementJsonFile{read_content(path), std::move(uri), std::move(parser), element_directory};
}

// A file found in the listing of `folder` is read through the folder's handle and never
// through a link, so one swapped in since the listing is not read. That needs its location
// text to name the very entry listed; one that does not (a name that is not UTF-8) is made by
// its location like any other.
std::optional<ElementJsonFile> read_listed_file(const DirectoryShare& element_directory,
                                                const utils::fs::Directory& folder, std::string_view name,
                                                const std::string& entry_path) {
  std::string location = utils::utf8_lossy(entry_path);
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  if (uri.fs_path_text() != entry_path) return make_element_json_file(element_directory, location);
  std::shared_ptr<JsonParser> parser = JsonParser::make();
  if (parser == nullptr) return std::nullopt;
  return ElementJsonFile{shared_text(folder.read_utf8_child(name)), std::move(uri), std::move(parser), element_directory};
}

void for_each_element_json_file(
    const DirectoryShare& element_directory,
    const std::function<void(const utils::fs::Directory& folder, std::string_view name, const std::string& path)>& visit) {
  const std::string base = element_directory->folder();
  auto listing = utils::fs::Directory::open(base);
  if (!listing) return;
  utils::fs::DirectoryEntry entry;
  while (listing->next(entry)) {
    // Status without following links: a link to a JSON file is not listed.
    if (listing->entry_type(entry) != utils::fs::FileType::Regular) continue;
    if (!has_json_extension(entry.name)) continue;
    visit(*listing, entry.name, utils::path::join(base, entry.name));
  }
}

std::vector<ElementJsonFile> find_element_json_files(const DirectoryShare& element_directory) {
  std::vector<ElementJsonFile> files;
  for_each_element_json_file(element_directory, [&](const utils::fs::Directory& folder, std::string_view name, const std::string& path) {
    if (auto file = read_listed_file(element_directory, folder, name, path)) files.push_back(std::move(*file));
  });
  return files;
}

void reload_content(ElementJsonFile& file) { file.content = read_content(file.file_path()); }

utils::json5::ParseResult parse_content(const ElementJsonFile& file) { return utils::json5::parse(file.text()); }

}  // namespace quorin_project_detector::files::element_json_file
