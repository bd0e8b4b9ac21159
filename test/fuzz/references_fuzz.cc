// The element-reference scan (tree-sitter JSON parse and walk) over arbitrary bytes, through
// find_references on a file record of its own. For UTF-8 text each reference's positions, turned back into byte offsets, cut out
// exactly its stored literals; literals start with a quote; entries come in document order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/element_json_file.h"
#include "fuzz_check.h"
#include "references/element_json_file_reference.h"
#include "utils/unicode.h"
#include "utils/uri.h"

namespace qpd = quorin_project_detector;
using qpd::files::JsonParser;
using qpd::files::element_json_file::ElementJsonFile;
namespace refs = qpd::references::element_json_file_reference;

namespace {

// Byte offset of each code point start, plus the end.
std::vector<std::size_t> code_point_offsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) offsets.push_back(i);
  offsets.push_back(text.size());
  return offsets;
}

void check_literal(std::string_view text, const std::vector<std::size_t>& offsets, uint32_t start, uint32_t end,
                   std::string_view literal, const char* what) {
  const bool in_range = start <= end && end < offsets.size();
  if (!in_range || literal.empty() || literal[0] != '"' ||
      text.substr(offsets[start], offsets[end] - offsets[start]) != literal) {
    fuzz_print_bytes("text", text);
    fuzz_print_bytes(what, literal);
    FUZZ_CHECK(false, "%s positions %u..%u do not cut out the literal", what, start, end);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<JsonParser> parser = JsonParser::make();
  FUZZ_CHECK(parser != nullptr, "no parser");
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto file = std::make_shared<const ElementJsonFile>(
      ElementJsonFile{std::make_shared<const std::string>(text), qpd::utils::uri::Uri::file("/e/x.json"), parser, {}});
  const std::vector<refs::ElementJsonFileReference> found = refs::find_references(file);
  if (!qpd::utils::is_valid_utf8(text)) return 0;

  const auto offsets = code_point_offsets(text);
  uint32_t previous_end = 0;
  for (const auto& r : found) {
    check_literal(text, offsets, r.name_start, r.name_end, r.name_full_text(), "name");
    check_literal(text, offsets, r.value_start, r.value_end, r.value_full_text(), "value");
    FUZZ_CHECK(r.full_element_type().empty() || r.full_element_type()[0] == '"', "element type literal");
    const uint32_t first = r.name_start < r.value_start ? r.name_start : r.value_start;
    FUZZ_CHECK(first >= previous_end, "entries out of document order");
    previous_end = r.name_end > r.value_end ? r.name_end : r.value_end;
    FUZZ_CHECK(refs::to_vex_format(r).starts_with("app.") && refs::to_json_format(r).starts_with("$"), "forms");
  }
  return 0;
}
