#pragma once
// Character properties and full case mappings from the generated Unicode tables.
#include <string>
#include <string_view>

#include "utils/unicode/tables.h"

namespace quorin_project_detector::utils::unicode {

using tables::BidiClass;
using tables::GeneralCategory;
using tables::JoiningType;

const tables::PropertyRecord& properties_of(char32_t c);

inline GeneralCategory general_category(char32_t c) { return properties_of(c).general_category; }
inline BidiClass bidi_class(char32_t c) { return properties_of(c).bidi_class; }
inline JoiningType joining_type(char32_t c) { return properties_of(c).joining_type; }
inline uint8_t combining_class(char32_t c) { return properties_of(c).combining_class; }
inline bool is_alphabetic(char32_t c) { return (properties_of(c).flags & tables::kAlphabetic) != 0; }
inline bool is_mark(char32_t c) {
  const GeneralCategory gc = general_category(c);
  return gc == GeneralCategory::Mn || gc == GeneralCategory::Mc || gc == GeneralCategory::Me;
}

// Full case mappings of the root locale, as String.prototype.toLowerCase/toUpperCase apply them:
// SpecialCasing's unconditional entries, and Final_Sigma for U+03A3 when lower-casing.
std::u32string to_lower(std::u32string_view text);
std::u32string to_upper(std::u32string_view text);

// A mapping value of the tables (a code point, or a sequence of the pool) appended to `out`.
void append_mapping(std::u32string& out, uint32_t value);

}  // namespace quorin_project_detector::utils::unicode
