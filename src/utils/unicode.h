#pragma once
// UTF-8 helpers shared by the path rules, file reading, position counting and the Unicode
// algorithms of utils/unicode/.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorin_project_detector::utils {

// The UTF-8 sequence that starts at `bytes[i]` (i < size): its code point and length when it is
// valid (shortest form, no surrogate, at most U+10FFFF); else length 0, and `invalid_length` is
// the length of the maximal subpart that one U+FFFD replaces.
struct Utf8Sequence {
  char32_t code_point;
  std::size_t length;
  std::size_t invalid_length;
};
Utf8Sequence decode_utf8(std::string_view bytes, std::size_t i);

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal invalid subsequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Number of code points (complete UTF-8 sequences, or lone bytes of an invalid one) in `bytes`.
std::size_t count_code_points(std::string_view bytes);

// Appends the UTF-8 form of `cp` (a code point up to U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// Decodes `bytes` as UTF-8 into code points, each maximal invalid subsequence becoming U+FFFD.
std::u32string utf8_to_utf32(std::string_view bytes);

std::string utf32_to_utf8(std::u32string_view text);

}  // namespace quorin_project_detector::utils
