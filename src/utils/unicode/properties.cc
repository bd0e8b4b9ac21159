/*
 * Answers character property queries and converts text case from static Unicode tables. Property
 * lookups go through a staged index to a shared record, whose flags also drive the sigma context
 * test. Case conversion handles ASCII arithmetically, searches sorted key tables for the rest, and
 * expands each hit through append_mapping, which normalization and IDNA mapping use too.
 * Characters without a mapping are copied unchanged.
 */
#include "utils/unicode/properties.h"

#include <algorithm>
#include <cstddef>

namespace quorin_project_detector::utils::unicode {
namespace {

// What a value beyond U+10FFFF reads as: unassigned, with no other property.
constexpr tables::PropertyRecord kOutOfRange = {GeneralCategory::Cn, BidiClass::L, JoiningType::U, 0, 0};

// The mapping value of `c` in a sorted key/value table, or nullptr.
const uint32_t* find_mapping(const uint32_t* keys, const uint32_t* values, std::size_t count, char32_t c) {
  const uint32_t* end = keys + count;
  // The binary search needs keys in ascending order, with values parallel to them by index.
  const uint32_t* at = std::lower_bound(keys, end, static_cast<uint32_t>(c));
  if (at == end || *at != c) return nullptr;
  return values + (at - keys);
}

bool is_cased(char32_t c) { return (properties_of(c).flags & tables::kCased) != 0; }
bool is_case_ignorable(char32_t c) { return (properties_of(c).flags & tables::kCaseIgnorable) != 0; }

// Final_Sigma: a cased letter comes before `at`, skipping case-ignorable characters, and none
// comes after it the same way. A character both cased and case-ignorable counts as ignorable.
bool is_final_sigma(std::u32string_view text, std::size_t at) {
  bool cased_before = false;
  // Testing i before decrementing it keeps the unsigned index from wrapping, and skips the loop
  // when the sigma is first.
  for (std::size_t i = at; i-- > 0;) {
    if (is_case_ignorable(text[i])) continue;
    cased_before = is_cased(text[i]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (is_case_ignorable(text[i])) continue;
    return !is_cased(text[i]);
  }
  return true;
}

}  // namespace

const tables::PropertyRecord& properties_of(char32_t c) {
  using namespace tables;
  if (c > 0x10FFFF) return kOutOfRange;
  // The high bits pick a mid block, the middle bits a leaf block and the low bits a record number,
  // so blocks with equal content can be shared.
  const unsigned mid = top[c >> (kMidBits + kLeafBits)];
  const unsigned leaf = mids[(mid << kMidBits) + ((c >> kLeafBits) & ((1u << kMidBits) - 1))];
  return records[leaves[(leaf << kLeafBits) + (c & ((1u << kLeafBits) - 1))]];
}

void append_mapping(std::u32string& out, uint32_t value) {
  if ((value & tables::kSequenceBit) == 0) {
    out.push_back(static_cast<char32_t>(value));
    return;
  }
  // With the flag cleared, the low 5 bits hold the length and the rest the pool offset: 0x43 gives
  // offset 2, length 3.
  const uint32_t offset = (value & ~tables::kSequenceBit) >> 5;
  out.append(tables::sequences + offset, value & 31);
}

std::u32string to_lower(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // Walks by index because the sigma test needs the neighbours in the original text.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c == 0x03A3 && is_final_sigma(text, i)) {
      out.push_back(0x03C2);
    } else if (const uint32_t* value =
                   find_mapping(tables::lower_case_keys, tables::lower_case_values, tables::kLowerCaseCount, c)) {
      append_mapping(out, *value);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u32string to_upper(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(c >= 'a' && c <= 'z' ? c - 32 : c);
    } else if (const uint32_t* value =
                   find_mapping(tables::upper_case_keys, tables::upper_case_values, tables::kUpperCaseCount, c)) {
      // May append several code points, so the output can outgrow the reserved size.
      append_mapping(out, *value);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace quorin_project_detector::utils::unicode
