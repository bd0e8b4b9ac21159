#pragma once
// One named entry of an element JSON file: its element type, the source text of its name and
// value literals, their code-point positions, and its two reference forms.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/element_json_file.h"
#include "references/element_scan.h"

namespace quorin_project_detector::references::element_json_file_reference {

struct ElementJsonFileReference {
  // The file's content as it was scanned, shared by every reference of one scan: a later
  // reload swaps the file's text and leaves this one as it was. Never null.
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const files::element_json_file::ElementJsonFile> element_json_file;
  TextRange element_type;  // the group's key literal, quotes included; empty when there is none
  TextRange name;          // the entry's name literal, quotes included
  TextRange value;         // the entry's value literal, quotes included
  // Code-point positions in the file's content at scan time (low 32 bits of the count).
  uint32_t name_start = 0;
  uint32_t name_end = 0;
  uint32_t value_start = 0;
  uint32_t value_end = 0;

  std::string_view full_element_type() const { return cut(element_type); }
  std::string_view name_full_text() const { return cut(name); }
  std::string_view value_full_text() const { return cut(value); }
  // The same without their quotes (see without_quotes).
  std::string_view element_type_text() const;
  std::string_view name_text() const;
  std::string_view value_text() const;

 private:
  std::string_view cut(TextRange range) const { return std::string_view(*text).substr(range.offset, range.length); }
};

// Every entry of the file's stored content with a string "name" and a string "value", in
// document order: the scan of that text (element_scan.h), with the file's own parser.
std::vector<ElementJsonFileReference> find_references(
    const std::shared_ptr<const files::element_json_file::ElementJsonFile>& file);

// The literal without one leading and one trailing double quote; escapes stay as written.
std::string_view without_quotes(std::string_view literal);

// "app." E "." N, and "$" E ":" N, from the element type and name without quotes.
std::string to_vex_format(const ElementJsonFileReference& reference);
std::string to_json_format(const ElementJsonFileReference& reference);

}  // namespace quorin_project_detector::references::element_json_file_reference
