#pragma once
// The native form of parsed documents: null, boolean, number (non-negative integer, negative
// integer or finite double), text, array, and object with members in ascending byte order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin_project_detector::utils {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonMember = std::pair<std::string, JsonValue>;
using JsonObject = std::vector<JsonMember>;  // sorted by key bytes, keys unique

struct JsonValue {
  enum class Kind : uint8_t { Null, Boolean, UnsignedInteger, NegativeInteger, Float, Text, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  uint64_t unsigned_integer = 0;
  int64_t negative_integer = 0;
  double number = 0;
  std::string text;
  JsonArray items;
  JsonObject members;

  // Declared here and defaulted below, where JsonValue is complete: clang's standard library
  // checks would otherwise instantiate the member vectors' destructors on an incomplete type.
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  static JsonValue null() { return {}; }
  static JsonValue from_bool(bool b) {
    JsonValue v;
    v.kind = Kind::Boolean;
    v.boolean = b;
    return v;
  }
  static JsonValue from_unsigned(uint64_t n) {
    JsonValue v;
    v.kind = Kind::UnsignedInteger;
    v.unsigned_integer = n;
    return v;
  }
  static JsonValue from_negative(int64_t n) {
    JsonValue v;
    v.kind = Kind::NegativeInteger;
    v.negative_integer = n;
    return v;
  }
  static JsonValue from_double(double d) {
    JsonValue v;
    v.kind = Kind::Float;
    v.number = d;
    return v;
  }
  static JsonValue from_text(std::string s) {
    JsonValue v;
    v.kind = Kind::Text;
    v.text = std::move(s);
    return v;
  }
  static JsonValue from_array(JsonArray a) {
    JsonValue v;
    v.kind = Kind::Array;
    v.items = std::move(a);
    return v;
  }
  // Members in any order; a repeated key keeps its last value.
  static JsonValue from_members(JsonObject m) {
    std::stable_sort(m.begin(), m.end(), [](const JsonMember& a, const JsonMember& b) { return a.first < b.first; });
    JsonObject unique;
    unique.reserve(m.size());
    for (auto& member : m) {
      if (!unique.empty() && unique.back().first == member.first) {
        unique.back().second = std::move(member.second);
      } else {
        unique.push_back(std::move(member));
      }
    }
    JsonValue v;
    v.kind = Kind::Object;
    v.members = std::move(unique);
    return v;
  }

  bool is_object() const { return kind == Kind::Object; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_text() const { return kind == Kind::Text; }

  // Member lookup on an object; nullptr when absent or when this is not an object.
  const JsonValue* find(std::string_view key) const {
    if (kind != Kind::Object) return nullptr;
    auto it = std::lower_bound(members.begin(), members.end(), key,
                               [](const JsonMember& m, std::string_view k) { return std::string_view(m.first) < k; });
    return it != members.end() && it->first == key ? &it->second : nullptr;
  }
  const JsonValue* find_array(std::string_view key) const {
    const JsonValue* v = find(key);
    return v != nullptr && v->is_array() ? v : nullptr;
  }
  const JsonValue* find_object(std::string_view key) const {
    const JsonValue* v = find(key);
    return v != nullptr && v->is_object() ? v : nullptr;
  }
  // The member's text when it is a string, else the empty text.
  std::string text_or_empty(std::string_view key) const {
    const JsonValue* v = find(key);
    return v != nullptr && v->is_text() ? v->text : std::string();
  }
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(const JsonValue&) = default;
inline JsonValue::JsonValue(JsonValue&&) noexcept = default;
inline JsonValue& JsonValue::operator=(const JsonValue&) = default;
inline JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
inline JsonValue::~JsonValue() = default;

}  // namespace quorin_project_detector::utils
