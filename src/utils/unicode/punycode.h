#pragma once
// Punycode (RFC 3492), the Bootstring encoding of IDNA labels, without the "xn--" prefix.
#include <optional>
#include <string>
#include <string_view>

namespace quorin_project_detector::utils::unicode {

// nullopt when a value would overflow (the RFC's checks), or for a code point beyond U+10FFFF.
std::optional<std::string> punycode_encode(std::u32string_view input);

// nullopt for a non-basic code point before the last delimiter, a character that is not a digit,
// an overflow, a truncated number, or a result that is not a Unicode scalar value.
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace quorin_project_detector::utils::unicode
