// The JSON5 reader over arbitrary bytes. Beyond "no crash, no hang": every tree it accepts keeps
// the tree's invariants (finite numbers, object keys unique and in ascending byte order, nesting
// within max_depth), and writing the tree out as JSON and reading that back gives the same tree.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "utils/json5.h"
#include "utils/unicode.h"

namespace {

using quorin_project_detector::utils::JsonValue;
namespace json5 = quorin_project_detector::utils::json5;
using Kind = JsonValue::Kind;

// Cleared by check_tree when a string or an object key is not valid UTF-8, and never set back
// there, so the entry point must set it to true before each walk: the process may run many inputs.
bool texts_valid = true;

// The root counts as depth 1. With max_depth containers nested in each other, the innermost sits
// at depth max_depth and a number inside it at max_depth + 1, hence the one extra level in the
// bound.
void check_tree(const JsonValue& value, std::size_t depth) {
  FUZZ_CHECK(depth <= json5::max_depth + 1, "depth %zu", depth);
  switch (value.kind) {
    case Kind::Float: FUZZ_CHECK(std::isfinite(value.number), "non-finite number %g", value.number); break;
    case Kind::NegativeInteger: FUZZ_CHECK(value.negative_integer < 0, "negative integer %lld", (long long)value.negative_integer); break;
    case Kind::Text:
      if (!quorin_project_detector::utils::is_valid_utf8(value.text)) texts_valid = false;
      break;
    case Kind::Array:
      for (const auto& item : value.items) check_tree(item, depth + 1);
      break;
    case Kind::Object:
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        // The strict comparison of neighbours proves order and uniqueness at once, since an equal
        // pair fails it too. The first member has no neighbour before it and is skipped.
        if (i > 0) FUZZ_CHECK(value.members[i - 1].first < value.members[i].first, "keys out of order or repeated");
        if (!quorin_project_detector::utils::is_valid_utf8(value.members[i].first)) texts_valid = false;
        check_tree(value.members[i].second, depth + 1);
      }
      break;
    default: break;
  }
}

void write_text(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Plain JSON, which every JSON5 reader must take; floats keep a '.' or exponent so they stay floats.
void write_json(std::string& out, const JsonValue& value) {
  // Recurses once per nesting level, which check_tree has already bounded by the time this runs.
  switch (value.kind) {
    case Kind::Null: out += "null"; break;
    case Kind::Boolean: out += value.boolean ? "true" : "false"; break;
    case Kind::UnsignedInteger: out += std::to_string(value.unsigned_integer); break;
    case Kind::NegativeInteger: out += std::to_string(value.negative_integer); break;
    case Kind::Float: {
      char buffer[40];
      // Seventeen significant digits are enough for any finite double to read back as the same
      // value. Infinities and NaN have no JSON form; check_tree has aborted on them before this
      // point.
      std::snprintf(buffer, sizeof buffer, "%.17g", value.number);
      std::string number = buffer;
      // 100.0 prints as "100", which could read back as an integer and fail the kind comparison in
      // same_tree, so it becomes "100.0". 1e300 already has an exponent and is left alone.
      if (number.find_first_of(".eE") == std::string::npos) number += ".0";
      out += number;
      break;
    }
    case Kind::Text: write_text(out, value.text); break;
    case Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ',';
        write_json(out, value.items[i]);
      }
      out += ']';
      break;
    case Kind::Object:
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) out += ',';
        write_text(out, value.members[i].first);
        out += ':';
        write_json(out, value.members[i].second);
      }
      out += '}';
      break;
  }
}

// Kinds are compared first, so the integer 1 and the float 1.0 count as different trees, and each
// case below may read the same field from both sides.
bool same_tree(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Null: return true;
    case Kind::Boolean: return a.boolean == b.boolean;
    case Kind::UnsignedInteger: return a.unsigned_integer == b.unsigned_integer;
    case Kind::NegativeInteger: return a.negative_integer == b.negative_integer;
    // 0.0 == -0.0 holds, so the sign bit is compared too; otherwise a minus sign lost in the round
    // trip would go unnoticed.
    case Kind::Float: return a.number == b.number && std::signbit(a.number) == std::signbit(b.number);
    case Kind::Text: return a.text == b.text;
    case Kind::Array:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!same_tree(a.items[i], b.items[i])) return false;
      return true;
    case Kind::Object:
      if (a.members.size() != b.members.size()) return false;
      // Comparing index by index is enough, because both sides should hold their keys in ascending
      // order.
      for (std::size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].first != b.members[i].first || !same_tree(a.members[i].second, b.members[i].second)) return false;
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const json5::ParseResult result = json5::parse(text);
  // Rejecting the input is a valid outcome, with no tree to check.
  if (!result.value) return 0;
  texts_valid = true;
  check_tree(*result.value, 1);
  // Texts that are not UTF-8 (from a reader that passes invalid input bytes through) have no
  // JSON form to compare.
  if (!texts_valid) return 0;
  std::string json;
  write_json(json, *result.value);
  const json5::ParseResult again = json5::parse(json);
  // The inputs are printed before the checks because FUZZ_CHECK aborts. The first check reports a
  // failed parse with its reason; the second is reached only when both trees exist and differ.
  if (!again.value || !same_tree(*result.value, *again.value)) {
    fuzz_print_bytes("input", text);
    fuzz_print_bytes("as JSON", json);
    FUZZ_CHECK(again.value, "the JSON form does not parse: %s", again.error.reason.c_str());
    FUZZ_CHECK(false, "the JSON form parses to another tree");
  }
  return 0;
}
