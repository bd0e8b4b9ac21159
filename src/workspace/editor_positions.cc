#include "workspace/editor_positions.h"

#include <cstring>

namespace quorin_project_detector::workspace {
namespace {

// Whether the 8 bytes of `word` are ASCII with no line end among them: such a run moves every
// column by 8 and the line not at all.
bool plain_ascii(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto has_byte = [&](uint64_t b) {
    const uint64_t x = word ^ (ones * b);
    return ((x - ones) & ~x & highs) != 0;
  };
  return (word & highs) == 0 && !has_byte('\n') && !has_byte('\r');
}

}  // namespace

std::vector<EditorPosition> editor_positions(std::string_view text, const std::vector<uint32_t>& sorted_offsets) {
  std::vector<EditorPosition> out;
  out.reserve(sorted_offsets.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t byte = 0;
  uint32_t code_point = 0, line = 0, unit = 0;
  uint32_t line_code_point = 0, line_unit = 0;
  std::size_t line_byte = 0;
  auto position = [&] {
    return EditorPosition{code_point, line, unit - line_unit, static_cast<uint32_t>(byte - line_byte),
                          code_point - line_code_point};
  };
  std::size_t next = 0;
  while (next < sorted_offsets.size()) {
    while (next < sorted_offsets.size() && sorted_offsets[next] <= byte) {
      out.push_back(position());
      ++next;
    }
    if (byte >= size || next >= sorted_offsets.size()) break;
    // Whole words of plain ASCII up to the next offset at once.
    const std::size_t target = sorted_offsets[next] < size ? sorted_offsets[next] : size;
    uint64_t word;
    while (byte + 8 <= target && (std::memcpy(&word, bytes + byte, 8), plain_ascii(word))) {
      byte += 8;
      unit += 8;
      code_point += 8;
    }
    if (byte >= target) continue;
    const unsigned char lead = bytes[byte];
    // The text is valid UTF-8 (the element reader refuses anything else), so the lead byte
    // gives the length of the sequence.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    byte += length;
    if (byte > size) byte = size;
    unit += length == 4 ? 2 : 1;
    ++code_point;
    if (lead == '\n' || (lead == '\r' && (byte >= size || bytes[byte] != '\n'))) {
      ++line;
      line_code_point = code_point;
      line_unit = unit;
      line_byte = byte;
    }
  }
  while (out.size() < sorted_offsets.size()) out.push_back(position());
  return out;
}

}  // namespace quorin_project_detector::workspace
