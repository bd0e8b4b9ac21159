/*
 * Turns the entries that the element scan finds in a file's text into reference records, and
 * renders these in two textual forms. The scan yields offsets and positions only, so each record
 * also shares the scanned text, from which its accessors cut the literals on demand.
 */
#include "references/element_json_file_reference.h"

namespace quorin_project_detector::references::element_json_file_reference {

using files::element_json_file::ElementJsonFile;

std::vector<ElementJsonFileReference> find_references(const std::shared_ptr<const ElementJsonFile>& file) {
  // The scan holds its own share of the text and of the parser, so neither a reload nor the
  // file's finalization can pull them away mid-scan; the references keep the text they cut.
  const std::shared_ptr<const std::string> text = file->content;
  const std::shared_ptr<files::JsonParser> parser = file->parser;
  // A file without content or without a parser gives no references, the same result as a file with
  // no entries.
  if (text == nullptr || parser == nullptr) return {};
  const std::vector<ScannedEntry> entries = scan_element_text(*text, *parser);
  std::vector<ElementJsonFileReference> found;
  found.reserve(entries.size());
  for (const ScannedEntry& entry : entries) {
    found.push_back(ElementJsonFileReference{text, file, entry.element_type, entry.name, entry.value, entry.name_start,
                                             entry.name_end, entry.value_start, entry.value_end});
  }
  return found;
}

std::string_view without_quotes(std::string_view literal) {
  if (!literal.empty() && literal.front() == '"') literal.remove_prefix(1);
  // Emptiness is tested again because a lone quote is already used up by the step above; back() on
  // an empty view would be undefined.
  if (!literal.empty() && literal.back() == '"') literal.remove_suffix(1);
  return literal;
}

std::string to_vex_format(const ElementJsonFileReference& reference) {
  std::string text = "app.";
  // The element type "string" and the name "title" give app.string.title here and $string:title in
  // to_json_format.
  text.append(without_quotes(reference.full_element_type())).append(".").append(without_quotes(reference.name_full_text()));
  return text;
}

std::string to_json_format(const ElementJsonFileReference& reference) {
  std::string text = "$";
  text.append(without_quotes(reference.full_element_type())).append(":").append(without_quotes(reference.name_full_text()));
  return text;
}

// These views point into the shared text, so they stay valid only while some share of it is held,
// such as the reference's own.
std::string_view ElementJsonFileReference::element_type_text() const { return without_quotes(full_element_type()); }
std::string_view ElementJsonFileReference::name_text() const { return without_quotes(name_full_text()); }
std::string_view ElementJsonFileReference::value_text() const { return without_quotes(value_full_text()); }

}  // namespace quorin_project_detector::references::element_json_file_reference
