#include "utils/json5.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "utils/ascii.h"
#include "utils/number_text.h"
#include "utils/unicode.h"
#include "utils/unicode/properties.h"

// A hand-written JSON5 reader. Build profiles are small, but element files and hostile input
// are not, so the reader is iterative (an explicit stack of open containers), decodes the
// input once, and keeps every step linear in the length of the text.
//
// Choices the format leaves open, made here:
// - Integer literals outside the 64-bit ranges (below -2^63, above 2^64 - 1) become
//   floating-point numbers, correctly rounded; the reference JavaScript reader gives doubles
//   for every number, so nothing that reader accepts is refused here.
// - Signed hexadecimal literals are accepted, as JSON5 allows "-0x10"; a negative one is a
//   negative integer like its decimal counterpart.
// - A "\u" escape naming a lone surrogate (one that does not pair up with a neighbouring
//   "\u" escape) decodes to U+FFFD: the tree holds UTF-8, which cannot carry a lone surrogate, and
//   refusing such documents would reject text the reference reader accepts.
// - Numbers too large for a double ("1e400") read as Infinity would, that is as null;
//   numbers too small read as zero of their sign.
// - Line numbers in errors count LF, CR, CR LF, U+2028 and U+2029 as one line end each, the
//   line terminators of the format; columns count code points from the line's start.

namespace quorin_project_detector::utils::json5 {
namespace {

using unicode::GeneralCategory;

constexpr char32_t kEnd = 0xFFFFFFFF;  // "no more input"

// Decodes the UTF-8 sequence at `i`; returns the code point and sets `len`, or returns kEnd
// with len 0 when the bytes there are not a valid sequence.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const Utf8Sequence sequence = decode_utf8(s, i);
  len = sequence.length;
  return len == 0 ? kEnd : sequence.code_point;
}

// A high surrogate that found no low one to pair with: UTF-8 cannot carry it.
void flush_surrogate(std::string& out, char32_t& pending_high) {
  if (pending_high != 0) {
    append_utf8(out, 0xFFFD);
    pending_high = 0;
  }
}

using ascii::hex_value;
using ascii::is_digit;

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

bool is_white_space(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x00A0: case 0x2028: case 0x2029: case 0xFEFF:
      return true;
    default:
      return c >= 0x80 && unicode::general_category(c) == GeneralCategory::Zs;
  }
}

// ES5 IdentifierStart without the escape form.
bool is_identifier_start(char32_t c) {
  if (c == '$' || c == '_' || ascii::is_alpha(c)) return true;
  if (c < 0x80) return false;
  switch (unicode::general_category(c)) {
    case GeneralCategory::Lu: case GeneralCategory::Ll: case GeneralCategory::Lt:
    case GeneralCategory::Lm: case GeneralCategory::Lo: case GeneralCategory::Nl:
      return true;
    default:
      return false;
  }
}

// ES5 IdentifierPart without the escape form.
bool is_identifier_part(char32_t c) {
  if (is_identifier_start(c) || is_digit(c)) return true;
  if (c < 0x80) return false;
  if (c == 0x200C || c == 0x200D) return true;
  switch (unicode::general_category(c)) {
    case GeneralCategory::Mn: case GeneralCategory::Mc:
    case GeneralCategory::Nd: case GeneralCategory::Pc:
      return true;
    default:
      return false;
  }
}

// Correctly rounded value of a run of hexadecimal digits that does not fit 64 bits.
double big_hex_value(std::string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  uint64_t mantissa = 0;
  std::size_t taken = 0;
  for (; i < digits.size() && taken < 16; ++i, ++taken) {
    mantissa = (mantissa << 4) | static_cast<uint64_t>(hex_value(static_cast<unsigned char>(digits[i])));
  }
  bool sticky = false;
  const std::size_t rest = digits.size() - i;
  for (; i < digits.size(); ++i) sticky = sticky || digits[i] != '0';
  // Round the 64-bit head to 53 bits, half to even, the dropped digits acting as sticky bits.
  int bits = 64 - __builtin_clzll(mantissa);
  int shift = bits > 53 ? bits - 53 : 0;
  uint64_t head = mantissa >> shift;
  if (shift > 0) {
    const uint64_t dropped = mantissa & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (dropped > half || (dropped == half && (sticky || (head & 1)))) ++head;
  }
  if (rest > 1024) return std::numeric_limits<double>::infinity();  // far beyond any double
  return std::ldexp(static_cast<double>(head), shift + static_cast<int>(4 * rest));
}

// Value of a decimal literal (no sign) as a double; nullopt when it overflows to infinity.
std::optional<double> decimal_value(std::string_view literal) {
  const double value = decimal_to_double(literal);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

struct Frame {
  bool is_object;
  JsonArray items;
  JsonObject members;
  std::string key;  // the pending member's name
};

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  ParseResult run();

 private:
  // Fails at byte offset `at`.
  void fail(std::size_t at, std::string reason) {
    if (!failed_) {
      failed_ = true;
      error_at_ = at;
      reason_ = std::move(reason);
    }
  }
  void fail_char(std::size_t at);
  bool at_end() const { return pos_ >= s_.size(); }
  char32_t peek(std::size_t& len) const {
    if (pos_ >= s_.size()) {
      len = 0;
      return kEnd;
    }
    return decode_at(s_, pos_, len);
  }
  char32_t peek() const {
    std::size_t len;
    return peek(len);
  }
  unsigned char byte() const { return static_cast<unsigned char>(s_[pos_]); }

  bool skip_space();
  bool read_string(std::string& out);
  bool read_escape(std::string& out, char32_t& pending_high);
  bool read_identifier(std::string& out);
  bool read_identifier_char(std::string& out, bool start);
  bool read_hex(std::size_t count, char32_t& value);
  bool read_number(JsonValue& out);
  bool read_word(std::string_view word);
  bool read_scalar(JsonValue& out);
  bool read_member_name(std::string& out);
  ParseError position_of(std::size_t at) const;

  std::string_view s_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::size_t error_at_ = 0;
  std::string reason_;
};

void Parser::fail_char(std::size_t at) {
  if (at >= s_.size()) {
    fail(at, "unexpected end of input");
    return;
  }
  std::size_t len;
  const char32_t c = decode_at(s_, at, len);
  std::string shown;
  switch (c) {
    case '\'': shown = "\\'"; break;
    case '"': shown = "\\\""; break;
    case '\\': shown = "\\\\"; break;
    case '\b': shown = "\\b"; break;
    case '\f': shown = "\\f"; break;
    case '\n': shown = "\\n"; break;
    case '\r': shown = "\\r"; break;
    case '\t': shown = "\\t"; break;
    case '\v': shown = "\\v"; break;
    case '\0': shown = "\\0"; break;
    case 0x2028: shown = "\\u2028"; break;
    case 0x2029: shown = "\\u2029"; break;
    default:
      if (c < 0x20) {
        shown = "\\x";
        shown.push_back(ascii::lower_hex_digits[c >> 4]);
        shown.push_back(ascii::lower_hex_digits[c & 15]);
      } else {
        append_utf8(shown, c);
      }
  }
  fail(at, "invalid character '" + shown + "'");
}

// Skips white space and comments. False (with the error set) on an unterminated comment.
bool Parser::skip_space() {
  while (pos_ < s_.size()) {
    const unsigned char c = byte();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++pos_;
    } else if (c == '/') {
      if (pos_ + 1 >= s_.size()) return true;  // a lone "/" is reported by the caller
      const char next = s_[pos_ + 1];
      if (next == '/') {
        pos_ += 2;
        std::size_t len;
        while (pos_ < s_.size()) {
          const char32_t d = peek(len);
          if (is_line_terminator(d)) break;
          pos_ += len;
        }
      } else if (next == '*') {
        const std::size_t close = s_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) {
          fail(s_.size(), "unexpected end of input");
          return false;
        }
        pos_ = close + 2;
      } else {
        return true;
      }
    } else if (c >= 0x80) {
      std::size_t len;
      const char32_t d = peek(len);
      if (!is_white_space(d)) return true;
      pos_ += len;
    } else {
      return true;
    }
  }
  return true;
}

bool Parser::read_hex(std::size_t count, char32_t& value) {
  value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int h = at_end() ? -1 : hex_value(byte());
    if (h < 0) {
      fail_char(pos_);
      return false;
    }
    value = (value << 4) | static_cast<char32_t>(h);
    ++pos_;
  }
  return true;
}

// After the backslash of an escape inside a string.
bool Parser::read_escape(std::string& out, char32_t& pending_high) {
  std::size_t len;
  const char32_t c = peek(len);
  if (c == kEnd) {
    fail_char(pos_);
    return false;
  }
  // Every escape but "\u" and a line continuation adds a character, ending a pending surrogate.
  const bool keeps_pending = c == 'u' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
  if (!keeps_pending) flush_surrogate(out, pending_high);
  switch (c) {
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'v': out.push_back('\v'); break;
    case '0':
      // "\0" only when no digit follows: "\01" would be an octal escape, which JSON5 lacks.
      if (pos_ + 1 < s_.size() && is_digit(static_cast<unsigned char>(s_[pos_ + 1]))) {
        fail_char(pos_ + 1);
        return false;
      }
      out.push_back('\0');
      break;
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      fail_char(pos_);
      return false;
    case 'x': {
      ++pos_;
      char32_t v;
      if (!read_hex(2, v)) return false;
      append_utf8(out, v);
      return true;
    }
    case 'u': {
      ++pos_;
      char32_t v;
      if (!read_hex(4, v)) return false;
      if (v >= 0xDC00 && v <= 0xDFFF && pending_high != 0) {
        append_utf8(out, 0x10000 + ((pending_high - 0xD800) << 10) + (v - 0xDC00));
        pending_high = 0;
        return true;
      }
      flush_surrogate(out, pending_high);
      if (v >= 0xD800 && v <= 0xDBFF) {
        pending_high = v;
      } else {
        append_utf8(out, v >= 0xDC00 && v <= 0xDFFF ? char32_t{0xFFFD} : v);
      }
      return true;
    }
    case '\r':
      // Line continuation: the backslash and the line end contribute nothing.
      ++pos_;
      if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
      return true;
    case '\n': case 0x2028: case 0x2029:
      break;  // line continuation
    default:
      out.append(s_.substr(pos_, len));  // any other character stands for itself
      break;
  }
  pos_ += len;
  return true;
}

bool Parser::read_string(std::string& out) {
  const char quote = s_[pos_];
  ++pos_;
  // The string is a sequence of UTF-16 code units, as in JavaScript: a high surrogate escape
  // pairs with a low one that follows it, with only line continuations between them.
  char32_t pending_high = 0;
  for (;;) {
    // Copy the run of ordinary bytes in one go.
    const std::size_t start = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == quote || c == '\\' || c == '\n' || c == '\r') break;
      ++pos_;
    }
    if (pos_ > start) {
      flush_surrogate(out, pending_high);
      out.append(s_.substr(start, pos_ - start));
    }
    if (at_end()) {
      fail(pos_, "unexpected end of input");
      return false;
    }
    const char c = s_[pos_];
    if (c == quote) {
      ++pos_;
      flush_surrogate(out, pending_high);
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (!read_escape(out, pending_high)) return false;
      continue;
    }
    fail_char(pos_);  // a raw line end
    return false;
  }
}

// One identifier character, raw or as a "\u" escape, which must itself denote a valid
// identifier character.
bool Parser::read_identifier_char(std::string& out, bool start) {
  std::size_t len;
  const char32_t c = peek(len);
  if (c == '\\') {
    const std::size_t at = pos_;
    ++pos_;
    if (at_end() || s_[pos_] != 'u') {
      fail_char(pos_);
      return false;
    }
    ++pos_;
    char32_t v;
    if (!read_hex(4, v)) return false;
    if (start ? !is_identifier_start(v) : !is_identifier_part(v)) {
      fail(at, "invalid identifier character");
      return false;
    }
    append_utf8(out, v);
    return true;
  }
  if (c == kEnd || (start ? !is_identifier_start(c) : !is_identifier_part(c))) {
    fail_char(pos_);
    return false;
  }
  out.append(s_.substr(pos_, len));
  pos_ += len;
  return true;
}

bool Parser::read_identifier(std::string& out) {
  if (!read_identifier_char(out, true)) return false;
  for (;;) {
    std::size_t len;
    const char32_t c = peek(len);
    if (c == '\\') {
      if (!read_identifier_char(out, false)) return false;
    } else if (c != kEnd && is_identifier_part(c)) {
      out.append(s_.substr(pos_, len));
      pos_ += len;
    } else {
      return true;
    }
  }
}

bool Parser::read_member_name(std::string& out) {
  if (at_end()) {
    fail_char(pos_);
    return false;
  }
  const char c = s_[pos_];
  if (c == '"' || c == '\'') return read_string(out);
  return read_identifier(out);
}

bool Parser::read_word(std::string_view word) {
  for (char w : word) {
    if (at_end() || s_[pos_] != w) {
      fail_char(pos_);
      return false;
    }
    ++pos_;
  }
  return true;
}

bool Parser::read_number(JsonValue& out) {
  bool negative = false;
  if (s_[pos_] == '+' || s_[pos_] == '-') {
    negative = s_[pos_] == '-';
    ++pos_;
  }
  if (at_end()) {
    fail_char(pos_);
    return false;
  }
  const char first = s_[pos_];
  if (first == 'I' || first == 'N') {
    if (!read_word(first == 'I' ? "Infinity" : "NaN")) return false;
    out = JsonValue::null();  // the tree holds finite numbers only
    return true;
  }
  if (first == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) {
    pos_ += 2;
    const std::size_t start = pos_;
    while (!at_end() && hex_value(byte()) >= 0) ++pos_;
    if (pos_ == start) {
      fail_char(pos_);
      return false;
    }
    const std::string_view digits = s_.substr(start, pos_ - start);
    uint64_t value = 0;
    bool fits = true;
    for (char d : digits) {
      if (value >> 60) {
        fits = false;
        break;
      }
      value = (value << 4) | static_cast<uint64_t>(hex_value(static_cast<unsigned char>(d)));
    }
    if (fits && negative && value > (uint64_t{1} << 63)) fits = false;
    if (fits) {
      out = negative && value != 0 ? JsonValue::from_negative(static_cast<int64_t>(0 - value))
                                   : JsonValue::from_unsigned(value);
      return true;
    }
    const double d = big_hex_value(digits);
    out = std::isinf(d) ? JsonValue::null() : JsonValue::from_double(negative ? -d : d);
    return true;
  }
  const std::size_t start = pos_;
  bool int_digits = false;
  bool frac_digits = false;
  bool is_integer = true;
  if (first == '0') {
    ++pos_;
    int_digits = true;
  } else if (first >= '1' && first <= '9') {
    while (!at_end() && is_digit(byte())) ++pos_;
    int_digits = true;
  }
  if (!at_end() && s_[pos_] == '.') {
    is_integer = false;
    ++pos_;
    while (!at_end() && is_digit(byte())) {
      ++pos_;
      frac_digits = true;
    }
  }
  if (!int_digits && !frac_digits) {
    // Nothing but a sign or a lone point: report the character that should have been a digit.
    fail_char(pos_);
    return false;
  }
  if (!at_end() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    is_integer = false;
    ++pos_;
    if (!at_end() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    if (at_end() || !is_digit(byte())) {
      fail_char(pos_);
      return false;
    }
    while (!at_end() && is_digit(byte())) ++pos_;
  }
  const std::string_view literal = s_.substr(start, pos_ - start);
  if (is_integer) {
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (ec == std::errc() && (!negative || value <= (uint64_t{1} << 63))) {
      out = negative && value != 0 ? JsonValue::from_negative(static_cast<int64_t>(0 - value))
                                   : JsonValue::from_unsigned(value);
      return true;
    }
  }
  const std::optional<double> d = decimal_value(literal);
  out = d ? JsonValue::from_double(negative ? -*d : *d) : JsonValue::null();
  return true;
}

// A value that is not a container.
bool Parser::read_scalar(JsonValue& out) {
  const char c = s_[pos_];
  switch (c) {
    case '"': case '\'': {
      std::string text;
      if (!read_string(text)) return false;
      out = JsonValue::from_text(std::move(text));
      return true;
    }
    case 't':
      if (!read_word("true")) return false;
      out = JsonValue::from_bool(true);
      return true;
    case 'f':
      if (!read_word("false")) return false;
      out = JsonValue::from_bool(false);
      return true;
    case 'n':
      if (!read_word("null")) return false;
      out = JsonValue::null();
      return true;
    case '+': case '-': case '.': case 'I': case 'N':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return read_number(out);
    default:
      fail_char(pos_);
      return false;
  }
}

ParseError Parser::position_of(std::size_t at) const {
  std::size_t line = 1, column = 1;
  std::size_t i = 0;
  while (i < at && i < s_.size()) {
    std::size_t len;
    const char32_t c = decode_at(s_, i, len);
    if (len == 0) len = 1;
    if (c == '\r' && i + 1 < at && s_[i + 1] == '\n') {
      ++line;
      column = 1;
      i += 2;
      continue;
    }
    if (is_line_terminator(c)) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += len;
  }
  return {line, column, reason_};
}

ParseResult Parser::run() {
  // The whole text must be UTF-8; checking first lets the scanner trust every sequence.
  for (std::size_t i = 0; i < s_.size();) {
    if (static_cast<unsigned char>(s_[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    decode_at(s_, i, len);
    if (len == 0) {
      fail(i, "invalid UTF-8");
      return {std::nullopt, position_of(i)};
    }
    i += len;
  }

  std::vector<Frame> stack;
  std::optional<JsonValue> result;
  JsonValue value;
  // Each turn reads one value (a scalar, or an empty or completed container) and then hands
  // finished values up the stack until a container needs another value.
  while (!failed_) {
    if (!skip_space()) break;
    if (at_end()) {
      fail_char(pos_);
      break;
    }
    const char open = s_[pos_];
    bool have_value = false;
    if (open == '[' || open == '{') {
      if (stack.size() >= max_depth) {
        fail(pos_, "nesting deeper than " + std::to_string(max_depth) + " levels");
        break;
      }
      ++pos_;
      stack.push_back(Frame{open == '{', {}, {}, {}});
      if (!skip_space()) break;
      const char close = open == '{' ? '}' : ']';
      if (!at_end() && s_[pos_] == close) {
        ++pos_;
        Frame& f = stack.back();
        value = f.is_object ? JsonValue::from_members(std::move(f.members)) : JsonValue::from_array(std::move(f.items));
        stack.pop_back();
        have_value = true;
      } else if (open == '{') {
        Frame& f = stack.back();
        if (!read_member_name(f.key) || !skip_space()) break;
        if (at_end() || s_[pos_] != ':') {
          fail_char(pos_);
          break;
        }
        ++pos_;
      }
    } else {
      if (!read_scalar(value)) break;
      have_value = true;
    }
    if (!have_value) continue;

    // Hand the value up; stop as soon as a container wants its next value.
    for (;;) {
      if (stack.empty()) {
        if (!skip_space()) break;
        if (!at_end()) {
          fail_char(pos_);
          break;
        }
        result = std::move(value);
        break;
      }
      Frame& f = stack.back();
      if (f.is_object) {
        f.members.emplace_back(std::move(f.key), std::move(value));
        f.key.clear();
      } else {
        f.items.push_back(std::move(value));
      }
      if (!skip_space()) break;
      const char close = f.is_object ? '}' : ']';
      bool closed = false;
      if (!at_end() && s_[pos_] == ',') {
        ++pos_;
        if (!skip_space()) break;
        if (!at_end() && s_[pos_] == close) {  // trailing comma
          ++pos_;
          closed = true;
        } else if (f.is_object) {
          if (!read_member_name(f.key) || !skip_space()) break;
          if (at_end() || s_[pos_] != ':') {
            fail_char(pos_);
            break;
          }
          ++pos_;
          break;  // the member's value comes next
        } else {
          break;  // the next element comes next
        }
      } else if (!at_end() && s_[pos_] == close) {
        ++pos_;
        closed = true;
      } else {
        fail_char(pos_);
        break;
      }
      if (closed) {
        value = f.is_object ? JsonValue::from_members(std::move(f.members)) : JsonValue::from_array(std::move(f.items));
        stack.pop_back();
      }
    }
    if (result) break;
  }
  if (failed_ || !result) return {std::nullopt, position_of(error_at_)};
  return {std::move(result), {}};
}

}  // namespace

ParseResult parse(std::string_view text) {
  Parser parser(text);
  return parser.run();
}

}  // namespace quorin_project_detector::utils::json5
