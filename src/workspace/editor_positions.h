#pragma once
// Editor positions of byte offsets in a UTF-8 text: the zero-based line ("\n", "\r\n" and "\r"
// each end one line, as editors count them) and the column in UTF-16 units, UTF-8 bytes and code
// points, together with the code-point offset from the start of the text.
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorin_project_detector::workspace {

struct EditorPosition {
  uint32_t code_point = 0;  // offset from the start of the text
  uint32_t line = 0;
  uint32_t utf16 = 0;
  uint32_t utf8 = 0;
  uint32_t utf32 = 0;
};

// One position per offset of `sorted_offsets` (non-decreasing byte offsets, each at a character
// boundary or the end), in the same order, from one pass over the text. An offset past the end
// is placed at the end.
std::vector<EditorPosition> editor_positions(std::string_view text, const std::vector<uint32_t>& sorted_offsets);

}  // namespace quorin_project_detector::workspace
