#pragma once
// A JSON file inside an element directory: its location, its text as last read, the
// tree-sitter parser that belongs to it, and the link to its element directory.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "element_directory.h"
#include "files/json_parser.h"
#include "utils/fs.h"
#include "utils/json5.h"
#include "utils/uri.h"

namespace quorin_project_detector::files::element_json_file {

struct ElementJsonFile {
  // UTF-8; empty when reading failed. Immutable and shared: a reload swaps in a new text, so a
  // scan (and the references it made) can hold the text it read without copying it.
  std::shared_ptr<const std::string> content = std::make_shared<const std::string>();
  utils::uri::Uri uri;
  std::shared_ptr<JsonParser> parser;  // never null in a record made here
  std::shared_ptr<const element_directory::ElementDirectory> element_directory;

  const std::string& text() const { return *content; }

  // The file: the file-system path of `uri` as text.
  std::string file_path() const { return uri.fs_path_text(); }
};

// A record for the file at `location` (absolute path or URL text); nothing when its path does
// not end with ".json" or it is not a regular file (links followed). An unreadable file, or one
// that is not UTF-8, gives empty content.
std::optional<ElementJsonFile> make_element_json_file(
    const std::shared_ptr<const element_directory::ElementDirectory>& element_directory, std::string_view location);

// The regular files named "*.json" (not ".json") in the element directory, in listing order;
// links are not listed.
std::vector<ElementJsonFile> find_element_json_files(
    const std::shared_ptr<const element_directory::ElementDirectory>& element_directory);

// The listing find_element_json_files reads: `visit(folder, name, path)` for each file it takes,
// in the same order, without reading any. read_listed_file reads one of them as it does.
void for_each_element_json_file(
    const std::shared_ptr<const element_directory::ElementDirectory>& element_directory,
    const std::function<void(const utils::fs::Directory& folder, std::string_view name, const std::string& path)>& visit);
std::optional<ElementJsonFile> read_listed_file(
    const std::shared_ptr<const element_directory::ElementDirectory>& element_directory,
    const utils::fs::Directory& folder, std::string_view name, const std::string& path);

// Reads the file again; empty content when that fails.
void reload_content(ElementJsonFile& file);

// The stored text read as JSON5: the value, or where and why reading stopped. A text that is
// not JSON5 (the empty text of an unreadable file among them) is a failure, not a value.
utils::json5::ParseResult parse_content(const ElementJsonFile& file);

}  // namespace quorin_project_detector::files::element_json_file
