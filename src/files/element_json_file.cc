#include "files/element_json_file.h"

#include "binding/classes.h"
#include "utils/fs.h"
#include "utils/json5.h"
#include "utils/path.h"
#include "utils/unicode.h"

namespace quorin_project_detector {
namespace files::element_json_file {

using binding::ParentLink;
using element_directory::ElementDirectory;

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

std::optional<ElementJsonFile> make_element_json_file(std::string_view location,
                                                      const ParentLink<ElementDirectory>& element_directory) {
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  const std::string path = uri.fs_path_text();
  if (!path.ends_with(".json")) return std::nullopt;
  if (!utils::fs::is_regular_file(path)) return std::nullopt;
  std::shared_ptr<JsonParser> parser = JsonParser::make();
  if (parser == nullptr) return std::nullopt;
  return ElementJsonFile{read_content(path), std::move(uri), std::move(parser), element_directory};
}

namespace {

// A file found in the listing of `folder` is read through the folder's handle and never
// through a link, so one swapped in since the listing is not read. That needs its location
// text to name the very entry listed; one that does not (a name that is not UTF-8) is made by
// its location like any other.
std::optional<ElementJsonFile> make_listed_file(const utils::fs::Directory& folder, std::string_view name,
                                                const std::string& entry_path,
                                                const ParentLink<ElementDirectory>& element_directory) {
  std::string location = utils::utf8_lossy(entry_path);
  utils::uri::Uri uri = utils::uri::Uri::file(location);
  if (uri.fs_path_text() != entry_path) return make_element_json_file(location, element_directory);
  std::shared_ptr<JsonParser> parser = JsonParser::make();
  if (parser == nullptr) return std::nullopt;
  return ElementJsonFile{shared_text(folder.read_utf8_child(name)), std::move(uri), std::move(parser), element_directory};
}

}  // namespace

std::vector<ElementJsonFile> find_element_json_files(const ParentLink<ElementDirectory>& element_directory) {
  std::vector<ElementJsonFile> files;
  const std::string base = element_directory->folder();
  auto listing = utils::fs::Directory::open(base);
  if (!listing) return files;
  utils::fs::DirectoryEntry entry;
  while (listing->next(entry)) {
    // Status without following links: a link to a JSON file is not listed.
    if (listing->entry_type(entry) != utils::fs::FileType::Regular) continue;
    if (!has_json_extension(entry.name)) continue;
    const std::string entry_path = utils::path::join(base, entry.name);
    if (auto file = make_listed_file(*listing, entry.name, entry_path, element_directory)) {
      files.push_back(std::move(*file));
    }
  }
  return files;
}

void reload_content(ElementJsonFile& file) { file.content = read_content(file.file_path()); }

namespace {

std::optional<ElementJsonFile> create(ParentLink<ElementDirectory> element_directory, std::string location) {
  return make_element_json_file(location, element_directory);
}

std::vector<ElementJsonFile> find_all(ParentLink<ElementDirectory> element_directory) {
  return find_element_json_files(element_directory);
}

const std::string& get_content(const ElementJsonFile& self) { return self.text(); }

binding::ParentInstance get_element_directory(const ElementJsonFile& self) {
  return binding::parent_instance(self.element_directory);
}

utils::uri::Uri get_uri(const ElementJsonFile& self) { return self.uri; }

// A text that is not JSON5 (the empty text of an unreadable file among them) is reported to the
// caller with the reader's position and reason rather than as a value that looks like content.
binding::Result<utils::JsonValue> parse(const ElementJsonFile& self) {
  utils::json5::ParseResult parsed = utils::json5::parse(self.text());
  if (parsed.value) return std::move(*parsed.value);
  return binding::AddonError{napi_generic_failure,
                             "Failed to parse `" + self.file_path() + "` as JSON5 at line " +
                                 std::to_string(parsed.error.line) + ", column " +
                                 std::to_string(parsed.error.column) + ": " + parsed.error.reason};
}

void reload(ElementJsonFile& file) { reload_content(file); }

}  // namespace
}  // namespace files::element_json_file

binding::ClassSpec element_json_file_class() {
  using namespace files::element_json_file;
  return {binding::ClassId::ElementJsonFile,
          {
              binding::static_method<&create>("create"),
              binding::static_method<&find_all>("findAll"),
              binding::method<&get_content>("getContent"),
              binding::method<&get_element_directory>("getElementDirectory"),
              binding::method<&get_uri>("getUri"),
              binding::method<&parse>("parse"),
              binding::static_method<&reload>("reload"),
          }};
}

}  // namespace quorin_project_detector
