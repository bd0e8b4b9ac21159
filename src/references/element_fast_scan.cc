// The single-pass way of the element scan. It reads the text as tree-sitter-json 0.24 reads it
// (grammar.js, and the lexer `ts_lex` in its src/parser.c) and finds the entries the tree walk
// would find. It gives up on the first byte that would put an ERROR or a MISSING node into
// tree-sitter's tree, and on anything it is not sure of; the tree-sitter way then runs.
//
// What it accepts, and where that departs from RFC 8259:
// - a document of zero or more values, one after another; every top-level object is scanned;
// - between any two tokens: the bytes 0x09-0x0D and space, `//` comments (to a newline, the
//   end, or a NUL, which is then an error), and `/* */` comments; a BOM only at byte 0;
// - numbers: -?(0|[1-9][0-9]*)(\.[0-9]*)?([eE]-?[0-9]+)? as one token, so `1.` and `1.e5`
//   are numbers and `1e+5` is an error; `01` is two numbers (valid only at the top level);
// - words `true`, `false`, `null`, also directly after another value at the top level;
// - strings: any byte except `"`, `\`, a newline and NUL; escapes `\` followed by one of
//   `"\/bfnrtu` (so `\u` needs no hex digits); a raw newline, after which whitespace and
//   comments are skipped until either the closing quote or, after a comment, more content.
// Given up on: NUL anywhere, a backslash outside a string, a byte >= 0x80 outside a string or
// a comment, invalid UTF-8 anywhere (tree-sitter would read it byte by byte), and texts of
// 4 GiB or more (tree-sitter counts bytes in 32 bits).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "references/code_point_positions.h"
#include "references/element_scan.h"
#include "utils/ascii.h"
#include "utils/unicode.h"

namespace quorin_project_detector::references {
namespace {

constexpr bool is_space(unsigned char c) { return (c >= '\t' && c <= '\r') || c == ' '; }
using utils::ascii::is_digit;
constexpr bool is_escape_letter(unsigned char c) {
  return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't' || c == 'u';
}

// Bytes that a string's content runs over without a decision: all but `"`, `\`, a newline,
// NUL and the bytes of non-ASCII characters.
constexpr std::array<bool, 256> plain_string_bytes = [] {
  std::array<bool, 256> table{};
  for (int c = 1; c < 0x80; ++c) table[c] = c != '"' && c != '\\' && c != '\n';
  return table;
}();

// What the walk makes of a value, from where it stands.
enum class Role : uint8_t {
  plain,    // passed over with everything in it
  groups,   // a top-level object: each member is a group, its key the element type
  entries,  // a group's array: each object in it is an entry candidate
  entry,    // an entry candidate: its "name" and "value" members count
};

struct Frame {
  bool is_object;
  Role role;
};

// The grammar's position between tokens.
enum class Expect : uint8_t {
  value,               // a value (at the top level: a value or the end)
  value_or_close,      // just after `[`
  key_or_close,        // just after `{`
  key,                 // after a `,` in an object
  colon,               // after a key
  comma_or_close,      // after a value inside an object or an array
};

struct Literal {
  uint32_t start = 0;
  uint32_t end = 0;
  TextRange range;
  bool set = false;
};

class FastScan {
 public:
  explicit FastScan(std::string_view text) : text_(text), positions_(text) {}

  bool run() {
    if (text_.size() >= UINT32_MAX) return false;
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    stack_.reserve(16);
    Expect expect = Expect::value;
    for (;;) {
      if (!skip_trivia()) return false;
      if (pos_ == text_.size()) return stack_.empty();
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      switch (expect) {
        case Expect::value_or_close:
          if (c == ']') {
            ++pos_;
            if (!close(expect)) return false;
            break;
          }
          [[fallthrough]];
        case Expect::value:
          if (!value(c, expect)) return false;
          break;
        case Expect::key_or_close:
          if (c == '}') {
            ++pos_;
            if (!close(expect)) return false;
            break;
          }
          [[fallthrough]];
        case Expect::key:
          if (c != '"') return false;
          if (!key()) return false;
          expect = Expect::colon;
          break;
        case Expect::colon:
          if (c != ':') return false;
          ++pos_;
          expect = Expect::value;
          break;
        case Expect::comma_or_close: {
          const bool in_object = stack_.back().is_object;
          ++pos_;
          if (c == ',') {
            expect = in_object ? Expect::key : Expect::value;
          } else if (c == (in_object ? '}' : ']')) {
            if (!close(expect)) return false;
          } else {
            return false;
          }
          break;
        }
      }
    }
  }

  std::vector<ScannedEntry> found;

 private:
  std::string_view text_;
  PositionCounter positions_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  TextRange group_key_;     // the key of the member of the top-level object being read
  TextRange element_type_;  // the key in force for the entries array being read
  enum class Member : uint8_t { other, name, value } member_ = Member::other;
  Literal name_;
  Literal value_;

  Role parent_role() const { return stack_.empty() ? Role::plain : stack_.back().role; }

  // Starts the value at pos_, whose first byte is `c`.
  bool value(unsigned char c, Expect& expect) {
    const bool top_level = stack_.empty();
    const Role parent = parent_role();
    if (c == '{') {
      ++pos_;
      Role role = Role::plain;
      if (top_level) {
        role = Role::groups;
      } else if (parent == Role::entries) {
        role = Role::entry;
        name_ = {};
        value_ = {};
      }
      stack_.push_back({true, role});
      expect = Expect::key_or_close;
      return true;
    }
    if (c == '[') {
      ++pos_;
      Role role = Role::plain;
      if (parent == Role::groups) {
        role = Role::entries;
        element_type_ = group_key_;
      }
      stack_.push_back({false, role});
      expect = Expect::value_or_close;
      return true;
    }
    bool ok;
    if (c == '"') {
      const std::size_t start = pos_;
      ok = skip_string();
      if (ok && parent == Role::entry && member_ != Member::other) {
        Literal& slot = member_ == Member::name ? name_ : value_;
        slot.start = positions_.at(start);
        slot.end = positions_.at(pos_);
        slot.range = {static_cast<uint32_t>(start), static_cast<uint32_t>(pos_ - start)};
        slot.set = true;
      }
    } else if (c == '-' || is_digit(c)) {
      ok = skip_number();
    } else if (c == 't') {
      ok = skip_word("true");
    } else if (c == 'f') {
      ok = skip_word("false");
    } else if (c == 'n') {
      ok = skip_word("null");
    } else {
      return false;
    }
    expect = top_level ? Expect::value : Expect::comma_or_close;
    return ok;
  }

  bool key() {
    const std::size_t start = pos_;
    if (!skip_string()) return false;
    const std::string_view literal = text_.substr(start, pos_ - start);
    switch (parent_role()) {
      case Role::groups:
        group_key_ = {static_cast<uint32_t>(start), static_cast<uint32_t>(pos_ - start)};
        break;
      case Role::entry:
        member_ = literal == "\"name\"" ? Member::name : literal == "\"value\"" ? Member::value : Member::other;
        break;
      default:
        break;
    }
    return true;
  }

  // After the closing bracket of the innermost container.
  bool close(Expect& expect) {
    const Frame frame = stack_.back();
    stack_.pop_back();
    if (frame.role == Role::entry && name_.set && value_.set) {
      found.push_back(ScannedEntry{element_type_, name_.range, value_.range, name_.start, name_.end, value_.start,
                                   value_.end});
    }
    expect = stack_.empty() ? Expect::value : Expect::comma_or_close;
    return true;
  }

  // Whitespace and comments between tokens.
  bool skip_trivia() {
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (is_space(c)) {
        ++pos_;
      } else if (c == '/') {
        if (!skip_comment()) return false;
      } else {
        break;
      }
    }
    return true;
  }

  // At a `/`: a whole comment, or false.
  bool skip_comment() {
    if (pos_ + 1 >= text_.size()) return false;
    const char kind = text_[pos_ + 1];
    pos_ += 2;
    if (kind == '/') {
      // To the newline, which stays for what follows; a NUL ends it and is an error.
      while (pos_ < text_.size()) {
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '\n') return true;
        if (c == 0) return false;
        if (c >= 0x80) {
          if (!skip_non_ascii()) return false;
        } else {
          ++pos_;
        }
      }
      return true;
    }
    if (kind != '*') return false;
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        pos_ += 2;
        return true;
      }
      if (c == 0) return false;
      if (c >= 0x80) {
        if (!skip_non_ascii()) return false;
      } else {
        ++pos_;
      }
    }
    return false;  // unterminated
  }

  // At a byte >= 0x80: the run of such bytes must be whole, valid UTF-8 characters. A run
  // stands between ASCII bytes, so it starts and ends on character boundaries when valid.
  bool skip_non_ascii() {
    std::size_t end = pos_;
    while (end < text_.size() && static_cast<unsigned char>(text_[end]) >= 0x80) ++end;
    if (!utils::is_valid_utf8(text_.substr(pos_, end - pos_))) return false;
    pos_ = end;
    return true;
  }

  // At the opening quote; leaves pos_ just after the closing one.
  bool skip_string() {
    ++pos_;
    const std::size_t size = text_.size();
    for (;;) {
      while (pos_ < size && plain_string_bytes[static_cast<unsigned char>(text_[pos_])]) ++pos_;
      if (pos_ >= size) return false;
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (pos_ + 1 >= size || !is_escape_letter(static_cast<unsigned char>(text_[pos_ + 1]))) return false;
        pos_ += 2;
      } else if (c >= 0x80) {
        if (!skip_non_ascii()) return false;
      } else if (c == '\n') {
        // The lexer skips the newline as whitespace; then only whitespace, comments and the
        // closing quote may follow, and after a comment the content goes on.
        ++pos_;
        for (;;) {
          while (pos_ < size && is_space(static_cast<unsigned char>(text_[pos_]))) ++pos_;
          if (pos_ >= size) return false;
          const char next = text_[pos_];
          if (next == '"') {
            ++pos_;
            return true;
          }
          if (next != '/' || !skip_comment()) return false;
          break;
        }
      } else {
        return false;  // NUL
      }
    }
  }

  bool skip_number() {
    const std::size_t size = text_.size();
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= size || !is_digit(static_cast<unsigned char>(text_[pos_]))) return false;
    if (text_[pos_++] != '0') {
      while (pos_ < size && is_digit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    if (pos_ < size && text_[pos_] == '.') {
      ++pos_;
      while (pos_ < size && is_digit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    if (pos_ < size && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      // Without digits the number ends before the `e`, which then starts no token: an error.
      ++pos_;
      if (pos_ < size && text_[pos_] == '-') ++pos_;
      if (pos_ >= size || !is_digit(static_cast<unsigned char>(text_[pos_]))) return false;
      while (pos_ < size && is_digit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    return true;
  }

  bool skip_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
};

}  // namespace

std::optional<std::vector<ScannedEntry>> scan_element_text_fast(std::string_view text) {
  FastScan scan(text);
  if (!scan.run()) return std::nullopt;
  return std::move(scan.found);
}

}  // namespace quorin_project_detector::references
