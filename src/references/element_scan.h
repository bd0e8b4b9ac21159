#pragma once
// The scan of an element file's text: the entries of every top-level object, each group's key
// literal as the element type and each entry's "name" and "value" string literals, as byte
// ranges into the text and as code-point positions. Plain values, usable on any thread with a
// parser of its own (or a shared one: the parser locks itself for the parse).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "files/json_parser.h"

namespace quorin_project_detector::references {

// A byte range of a scanned text.
struct TextRange {
  uint32_t offset = 0;
  uint32_t length = 0;

  bool operator==(const TextRange&) const = default;
};

struct ScannedEntry {
  TextRange element_type;  // the group's key literal, quotes included; empty when there is none
  TextRange name;          // the entry's name literal, quotes included
  TextRange value;         // the entry's value literal, quotes included
  // Code-point positions in the text (low 32 bits of the count).
  uint32_t name_start = 0;
  uint32_t name_end = 0;
  uint32_t value_start = 0;
  uint32_t value_end = 0;

  bool operator==(const ScannedEntry&) const = default;
};

// Every entry with a string "name" and a string "value", in document order, as the walk of
// tree-sitter-json's tree for the text finds them. The single-pass scan answers for the texts
// whose tree it proves error-free; every other text is parsed with `parser` and walked.
std::vector<ScannedEntry> scan_element_text(std::string_view text, files::JsonParser& parser);

// The two ways of the scan, for the tests that compare them.
//
// The tree-sitter way: one parse with `parser`, then the walk of the tree.
std::vector<ScannedEntry> scan_element_tree(std::string_view text, files::JsonParser& parser);

// The walk alone, over a tree of `text` parsed with the JSON language.
std::vector<ScannedEntry> walk_element_tree(std::string_view text, const TSTree& tree);

// The single-pass way: the entries the walk would find, when the text is one that
// tree-sitter-json parses without an error or a missing node; nothing when it is not, or when
// the scan is not sure.
std::optional<std::vector<ScannedEntry>> scan_element_text_fast(std::string_view text);

// Which ways scan_element_text takes, fixed by the environment variable QPD_ELEMENT_SCAN at the
// first scan: unset (or anything else), the single-pass scan and tree-sitter for the rest;
// "tree-sitter", always the parse; "single-pass", only the single-pass scan, which gives no
// entries where it gives up. The last two are for the benchmark and the tests that compare.
enum class ScanWays : uint8_t { both, tree_sitter, single_pass };
ScanWays element_scan_ways();

}  // namespace quorin_project_detector::references
