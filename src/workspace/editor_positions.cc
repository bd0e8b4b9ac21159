#include "workspace/editor_positions.h"

#include <cstring>

namespace quorin_project_detector::workspace {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// How many bytes of `mask` (each 0x80 or 0) are set; without a popcount instruction, which the
// portable build cannot assume.
uint32_t count_high_bits(uint64_t mask) { return static_cast<uint32_t>(((mask >> 7) * kOnes) >> 56); }

// Whether one of the 8 bytes of `word` is `byte`.
bool has_byte(uint64_t word, unsigned char byte) {
  const uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

}  // namespace

// The text is valid UTF-8 (the element reader refuses anything else), so each byte that is not
// a continuation byte (10xxxxxx) starts a code point, and each lead of four bytes (11110xxx)
// one that takes two UTF-16 units. Counting bytes instead of decoding sequences lets 8 bytes at
// a time go through in one step when they hold no line end.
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
    const std::size_t target = sorted_offsets[next] < size ? sorted_offsets[next] : size;
    uint64_t word;
    while (byte + 8 <= target && (std::memcpy(&word, bytes + byte, 8), !has_byte(word, '\n') && !has_byte(word, '\r'))) {
      const uint64_t continuation = word & ~(word << 1) & kHighs;
      const uint64_t four_byte_lead = word & (word << 1) & (word << 2) & (word << 3) & kHighs;
      const uint32_t starts = 8 - count_high_bits(continuation);
      code_point += starts;
      unit += starts + count_high_bits(four_byte_lead);
      byte += 8;
    }
    while (byte < target) {
      const unsigned char b = bytes[byte++];
      if ((b & 0xC0) != 0x80) {
        ++code_point;
        ++unit;
      }
      if (b >= 0xF0) ++unit;
      if (b == '\n' || (b == '\r' && (byte >= size || bytes[byte] != '\n'))) {
        ++line;
        line_code_point = code_point;
        line_unit = unit;
        line_byte = byte;
      }
    }
  }
  while (out.size() < sorted_offsets.size()) out.push_back(position());
  return out;
}

}  // namespace quorin_project_detector::workspace
