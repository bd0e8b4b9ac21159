/*
 * Decodes, checks and writes UTF-8. One strict decoder settles what counts as a valid sequence,
 * and validation, lossy repair and conversion to code points all step through their input by the
 * lengths it returns, so they agree on where a bad sequence ends.
 */
#include "utils/unicode.h"

#include <cstdint>
#include <cstring>

namespace quorin_project_detector::utils {
Utf8Sequence decode_utf8(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1, 1};
  std::size_t need = 0;
  char32_t code_point = 0;
  // Allowed range of the first continuation byte. Some leads narrow it: E0 and F0 raise the lower
  // end to refuse overlong forms, and F4 lowers the upper end to stay within U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or anything above F4 cannot start a sequence, so it is
    // invalid by itself.
    return {0, 0, 1};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= bytes.size()) break;
    const uint8_t b = byte(i + k);
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) break;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (b & 0x3F);
  }
  if (k > need) return {code_point, need + 1, 1};
  // `k` stopped at the first byte that did not fit, so it equals the number of bytes accepted. For
  // E2 82 41 it is 2, and 41 is decoded next as a character of its own. It is at least 1, so
  // callers always advance.
  return {0, 0, k};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII runs, eight bytes at a time: element files are mostly indentation
    // and keys, and every file read is checked.
    while (i + 8 <= bytes.size()) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // A set top bit in any of the eight bytes means non-ASCII; the test does not depend on byte
      // order.
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) < 0x80) ++i;
    if (i == bytes.size()) break;
    const std::size_t n = decode_utf8(bytes, i).length;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  // Valid input is copied whole, and only damaged text pays for the rebuild.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Sequence sequence = decode_utf8(bytes, i);
    if (sequence.length > 0) {
      out.append(bytes.substr(i, sequence.length));
      i += sequence.length;
    } else {
      out.append("\xEF\xBF\xBD");
      i += sequence.invalid_length;
    }
  }
  return out;
}

// The limits are the largest values that fit in 7, 11 and 16 payload bits. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u32string utf8_to_utf32(std::string_view bytes) {
  std::u32string out;
  // Each step consumes at least one byte and adds one code point, so this capacity is enough.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    const Utf8Sequence sequence = decode_utf8(bytes, i);
    if (sequence.length == 0) {
      out.push_back(0xFFFD);
      i += sequence.invalid_length;
      continue;
    }
    out.push_back(sequence.code_point);
    i += sequence.length;
  }
  return out;
}

std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::size_t count_code_points(std::string_view bytes) {
  std::size_t count = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx), which needs no decoding: C3 A9
  // counts once.
  for (char c : bytes) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace quorin_project_detector::utils
