/*
 * Converts between raw bytes and their percent-encoded form, one byte at a time and without regard
 * to character boundaries, so decoded output need not be valid UTF-8.
 */
#include "utils/percent.h"

#include "utils/ascii.h"

namespace quorin_project_detector::utils::percent {

void append_encoded(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(ascii::upper_hex_digits[byte >> 4]);
  out.push_back(ascii::upper_hex_digits[byte & 0x0F]);
}

std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Both digits must lie inside the text, so a trailing "%4" is copied as it is.
    if (b == '%' && i + 2 < text.size()) {
      const int high = ascii::hex_value(static_cast<unsigned char>(text[i + 1]));
      const int low = ascii::hex_value(static_cast<unsigned char>(text[i + 2]));
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the digits, so decoded output is never decoded again: "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}

}  // namespace quorin_project_detector::utils::percent
