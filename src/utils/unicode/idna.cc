#include "utils/unicode/idna.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "utils/unicode.h"
#include "utils/unicode/normalize.h"
#include "utils/unicode/properties.h"
#include "utils/unicode/punycode.h"

namespace quorin_project_detector::utils::unicode {
namespace {

using tables::IdnaStatus;

constexpr char32_t kFullStop = U'.';
constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr uint8_t kViramaClass = 9;

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && label[0] == U'x' && label[1] == U'n' && label[2] == U'-' && label[3] == U'-';
}

bool is_ascii(std::u32string_view label) {
  return std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
}

// RFC 5892 Appendix A, rules 1 and 2 (CONTEXTJ).
bool joiners_allowed(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != kZeroWidthNonJoiner && c != kZeroWidthJoiner) continue;
    if (i > 0 && combining_class(label[i - 1]) == kViramaClass) continue;
    if (c == kZeroWidthJoiner) return false;
    // (Joining_Type:{L,D})(Joining_Type:T)* U+200C (Joining_Type:T)*(Joining_Type:{R,D})
    bool joins_before = false;
    for (std::size_t k = i; k-- > 0;) {
      const JoiningType type = joining_type(label[k]);
      if (type == JoiningType::T) continue;
      joins_before = type == JoiningType::L || type == JoiningType::D;
      break;
    }
    bool joins_after = false;
    for (std::size_t k = i + 1; k < label.size(); ++k) {
      const JoiningType type = joining_type(label[k]);
      if (type == JoiningType::T) continue;
      joins_after = type == JoiningType::R || type == JoiningType::D;
      break;
    }
    if (!joins_before || !joins_after) return false;
  }
  return true;
}

bool is_rtl_class(BidiClass b) { return b == BidiClass::R || b == BidiClass::AL || b == BidiClass::AN; }

// RFC 5893 section 2, its six conditions, for one label of a domain that has an RTL label.
bool bidi_rule_holds(std::u32string_view label) {
  if (label.empty()) return true;
  const BidiClass first = bidi_class(label.front());
  const bool rtl = first == BidiClass::R || first == BidiClass::AL;
  if (!rtl && first != BidiClass::L) return false;  // condition 1
  bool has_en = false;
  bool has_an = false;
  for (char32_t c : label) {
    const BidiClass b = bidi_class(c);
    switch (b) {
      case BidiClass::EN: has_en = true; break;
      case BidiClass::AN: has_an = true; break;
      default: break;
    }
    bool allowed = false;
    switch (b) {
      case BidiClass::EN: case BidiClass::ES: case BidiClass::CS: case BidiClass::ET:
      case BidiClass::ON: case BidiClass::BN: case BidiClass::NSM:
        allowed = true;
        break;
      case BidiClass::R: case BidiClass::AL: case BidiClass::AN:
        allowed = rtl;  // condition 2
        break;
      case BidiClass::L:
        allowed = !rtl;  // condition 5
        break;
      default:
        allowed = false;
    }
    if (!allowed) return false;
  }
  // Conditions 3 and 6: the last character that is not NSM.
  std::size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == BidiClass::NSM) --end;
  if (end == 0) return false;
  const BidiClass last = bidi_class(label[end - 1]);
  if (rtl) {
    if (last != BidiClass::R && last != BidiClass::AL && last != BidiClass::EN && last != BidiClass::AN) return false;
    if (has_en && has_an) return false;  // condition 4
  } else if (last != BidiClass::L && last != BidiClass::EN) {
    return false;
  }
  return true;
}

// The validity criteria of UTS #46 (its 4.1) that do not depend on the other labels.
bool label_is_valid(std::u32string_view label, bool decoded) {
  if (!is_nfc(label)) return false;
  // With CheckHyphens false a label still may not begin with "xn--" (one that did was decoded).
  if (decoded && starts_with_ace_prefix(label)) return false;
  if (label.find(kFullStop) != std::u32string_view::npos) return false;
  if (!label.empty() && is_mark(label.front())) return false;
  for (char32_t c : label) {
    if (c < 0x80) continue;  // every ASCII code point but A-Z is valid, and A-Z were mapped
    const IdnaStatus status = idna_entry(c).status;
    if (status != IdnaStatus::Valid && status != IdnaStatus::Deviation) return false;
  }
  return joiners_allowed(label);
}

}  // namespace

IdnaEntry idna_entry(char32_t c) {
  using namespace tables;
  if (c > 0x10FFFF) return {IdnaStatus::Disallowed, 0};
  const uint32_t* end = idna_starts + kIdnaRangeCount;
  const std::size_t at = static_cast<std::size_t>(std::upper_bound(idna_starts, end, static_cast<uint32_t>(c)) - idna_starts) - 1;
  return {idna_statuses[at], idna_mappings[at]};
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // 1. Map (non-transitional: deviations stay). A disallowed code point is an error, and any
  // error makes ToASCII fail, so processing stops at the first.
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t c : utf8_to_utf32(domain)) {
    if (c < 0x80) {
      // The table's ASCII rows (the generator checks them): A-Z map to a-z, the rest are valid.
      mapped.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    const IdnaEntry entry = idna_entry(c);
    switch (entry.status) {
      case IdnaStatus::Valid: case IdnaStatus::Deviation: mapped.push_back(c); break;
      case IdnaStatus::Ignored: break;
      case IdnaStatus::Mapped: append_mapping(mapped, entry.mapping); break;
      case IdnaStatus::Disallowed: return std::nullopt;
    }
  }
  // 2. Normalize; 3. break into labels at U+002E.
  const std::u32string normalized = to_nfc(mapped);
  std::vector<std::u32string> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = normalized.find(kFullStop, start);
    labels.emplace_back(normalized.substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start));
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }
  // 4. Convert and validate each label.
  bool bidi_domain = false;
  for (std::u32string& label : labels) {
    bool decoded = false;
    if (starts_with_ace_prefix(label)) {
      if (!is_ascii(label)) return std::nullopt;
      std::string ace;
      for (std::size_t i = 4; i < label.size(); ++i) ace.push_back(static_cast<char>(label[i]));
      std::optional<std::u32string> unicode = punycode_decode(ace);
      if (!unicode || unicode->empty() || is_ascii(*unicode)) return std::nullopt;
      label = std::move(*unicode);
      decoded = true;
    }
    if (!label_is_valid(label, decoded)) return std::nullopt;
    bidi_domain = bidi_domain || std::any_of(label.begin(), label.end(), [](char32_t c) { return is_rtl_class(bidi_class(c)); });
  }
  if (bidi_domain) {
    for (const std::u32string& label : labels) {
      if (!bidi_rule_holds(label)) return std::nullopt;
    }
  }
  // ToASCII: each label with a non-ASCII code point becomes "xn--" and its Punycode form.
  std::string out;
  out.reserve(normalized.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out.push_back('.');
    const std::u32string& label = labels[i];
    if (is_ascii(label)) {
      for (char32_t c : label) out.push_back(static_cast<char>(c));
      continue;
    }
    std::optional<std::string> encoded = punycode_encode(label);
    if (!encoded) return std::nullopt;
    out += "xn--";
    out += *encoded;
  }
  return out;
}

}  // namespace quorin_project_detector::utils::unicode
