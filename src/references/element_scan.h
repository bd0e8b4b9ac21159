#pragma once
// The scan of an element file's text: the entries of every top-level object, each group's key
// literal as the element type and each entry's "name" and "value" string literals, as byte
// ranges into the text and as code-point positions. Plain values, usable on any thread with a
// parser of its own (or a shared one: the parser locks itself for the parse).
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/json_parser.h"

namespace quorin_project_detector::references {

// A byte range of a scanned text.
struct TextRange {
  uint32_t offset = 0;
  uint32_t length = 0;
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
// tree-sitter-json's tree for the text finds them. One parse with `parser`.
std::vector<ScannedEntry> scan_element_text(std::string_view text, files::JsonParser& parser);

}  // namespace quorin_project_detector::references
