// Runs the Unicode algorithms on code points given as text, for test/unicode.test.js.
//
//   unicode_probe table   one line per code point 0..10FFFF but the surrogates:
//                         "<general category> <Alphabetic 0|1> <lower> <upper> <nfc>"
//   unicode_probe lines   reads "<operation> <code points>" lines from stdin and writes one
//                         result line each: "=<result>" or "!" for a failure
//
// Code point lists are hexadecimal, separated by commas ("" is the empty list). Operations:
// lower, upper, nfc (code points out); uts46 (UTS #46 ToASCII), domain (the URL Standard's domain
// to ASCII), punycode-encode (the ASCII text out); punycode-decode (its input is the ASCII text
// itself, code points out).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "utils/unicode.h"
#include "utils/unicode/idna.h"
#include "utils/unicode/normalize.h"
#include "utils/unicode/properties.h"
#include "utils/unicode/punycode.h"
#include "utils/url.h"

namespace unicode = quorin_project_detector::utils::unicode;
namespace utils = quorin_project_detector::utils;

namespace {

constexpr const char* kCategoryNames[] = {"Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd",
                                          "Nl", "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm",
                                          "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"};

std::string hex_list(std::u32string_view text) {
  std::string out;
  char buffer[16];
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i == 0 ? "%X" : ",%X", static_cast<unsigned>(text[i]));
    out += buffer;
  }
  return out;
}

std::optional<std::u32string> parse_hex_list(std::string_view text) {
  std::u32string out;
  if (text.empty()) return out;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string piece(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (piece.empty() || piece.size() > 6 || piece.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return std::nullopt;
    }
    out.push_back(static_cast<char32_t>(std::stoul(piece, nullptr, 16)));
    if (comma == std::string_view::npos) return out;
    at = comma + 1;
  }
}

int table() {
  std::string line;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::u32string one(1, c);
    line = kCategoryNames[static_cast<int>(unicode::general_category(c))];
    line += unicode::is_alphabetic(c) ? " 1 " : " 0 ";
    line += hex_list(unicode::to_lower(one));
    line += ' ';
    line += hex_list(unicode::to_upper(one));
    line += ' ';
    line += hex_list(unicode::to_nfc(one));
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}

std::optional<std::string> run(std::string_view operation, std::string_view argument) {
  if (operation == "punycode-decode") {
    std::optional<std::u32string> decoded = unicode::punycode_decode(argument);
    if (!decoded) return std::nullopt;
    return hex_list(*decoded);
  }
  std::optional<std::u32string> input = parse_hex_list(argument);
  if (!input) return std::nullopt;
  if (operation == "lower") return hex_list(unicode::to_lower(*input));
  if (operation == "upper") return hex_list(unicode::to_upper(*input));
  if (operation == "nfc") return hex_list(unicode::to_nfc(*input));
  if (operation == "punycode-encode") return unicode::punycode_encode(*input);
  const std::string utf8 = utils::utf32_to_utf8(*input);
  if (operation == "uts46") return unicode::uts46_to_ascii(utf8);
  if (operation == "domain") return quorin_project_detector::utils::url::domain_to_ascii(utf8);
  std::fprintf(stderr, "unknown operation %.*s\n", static_cast<int>(operation.size()), operation.data());
  std::exit(2);
}

int lines() {
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    const std::size_t space = line.find(' ');
    const std::string_view operation = std::string_view(line).substr(0, space);
    const std::string_view argument =
        space == std::string::npos ? std::string_view() : std::string_view(line).substr(space + 1);
    std::optional<std::string> result = run(operation, argument);
    out = result ? "=" + *result : "!";
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "table") return table();
  if (mode == "lines") return lines();
  std::fprintf(stderr, "usage: unicode_probe table | lines\n");
  return 2;
}
