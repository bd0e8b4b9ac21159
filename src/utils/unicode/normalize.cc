#include "utils/unicode/normalize.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "utils/unicode/properties.h"
#include "utils/unicode/tables.h"

namespace quorin_project_detector::utils::unicode {
namespace {

constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kLeadFirst = 0x1100;
constexpr char32_t kVowelFirst = 0x1161;
constexpr char32_t kTrailBase = 0x11A7;  // one before the first trailing consonant
constexpr char32_t kLeadCount = 19;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailCount = 28;
constexpr char32_t kSyllableCount = kLeadCount * kVowelCount * kTrailCount;

// Below U+0300 no character changes under NFC and none composes with what precedes it.
constexpr char32_t kFirstAffected = 0x300;

// A text of such code points only is in NFC as it is (the quick check's "yes").
bool is_stable(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) {
    return c < kFirstAffected || (properties_of(c).flags & tables::kNfcStable) != 0;
  });
}

bool is_hangul_syllable(char32_t c) { return c >= kHangulFirst && c < kHangulFirst + kSyllableCount; }

void decompose(std::u32string& out, char32_t c) {
  if (is_hangul_syllable(c)) {
    const char32_t index = c - kHangulFirst;
    out.push_back(kLeadFirst + index / (kVowelCount * kTrailCount));
    out.push_back(kVowelFirst + (index % (kVowelCount * kTrailCount)) / kTrailCount);
    if (index % kTrailCount != 0) out.push_back(kTrailBase + index % kTrailCount);
    return;
  }
  using namespace tables;
  const uint32_t* end = canonical_decomposition_keys + kDecompositionCount;
  const uint32_t* at = std::lower_bound(canonical_decomposition_keys, end, static_cast<uint32_t>(c));
  if (at != end && *at == c) {
    append_mapping(out, canonical_decomposition_values[at - canonical_decomposition_keys]);
  } else {
    out.push_back(c);
  }
}

std::optional<char32_t> compose_pair(char32_t first, char32_t second) {
  if (first >= kLeadFirst && first < kLeadFirst + kLeadCount && second >= kVowelFirst &&
      second < kVowelFirst + kVowelCount) {
    return kHangulFirst + ((first - kLeadFirst) * kVowelCount + (second - kVowelFirst)) * kTrailCount;
  }
  if (is_hangul_syllable(first) && (first - kHangulFirst) % kTrailCount == 0 && second > kTrailBase &&
      second < kTrailBase + kTrailCount) {
    return first + (second - kTrailBase);
  }
  using namespace tables;
  const uint64_t key = (static_cast<uint64_t>(first) << 21) | second;
  const uint64_t* end = composition_keys + kCompositionCount;
  const uint64_t* at = std::lower_bound(composition_keys, end, key);
  if (at == end || *at != key) return std::nullopt;
  return static_cast<char32_t>(composition_values[at - composition_keys]);
}

}  // namespace

std::u32string to_nfc(std::u32string_view text) {
  if (is_stable(text)) return std::u32string(text);
  std::u32string decomposed;
  decomposed.reserve(text.size() + 8);
  for (char32_t c : text) decompose(decomposed, c);
  // Canonical ordering: each run of non-starters sorted by combining class, stably (a stable
  // sort rather than bubbling, so a long run of marks stays n log n).
  for (std::size_t i = 0; i < decomposed.size();) {
    if (combining_class(decomposed[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < decomposed.size() && combining_class(decomposed[end]) != 0) ++end;
    if (end - i > 1) {
      std::stable_sort(decomposed.begin() + static_cast<std::ptrdiff_t>(i), decomposed.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    }
    i = end;
  }
  // Canonical composition: a character joins the last starter unless something between them
  // blocks it (a starter, or a mark of the same or a higher class).
  std::u32string out;
  out.reserve(decomposed.size());
  std::size_t starter = std::u32string::npos;
  unsigned last_class = 0;
  for (char32_t c : decomposed) {
    const unsigned cc = combining_class(c);
    if (starter != std::u32string::npos) {
      const bool adjacent = out.size() == starter + 1;
      if (adjacent || (last_class != 0 && last_class < cc)) {
        if (std::optional<char32_t> composite = compose_pair(out[starter], c)) {
          out[starter] = *composite;
          continue;
        }
      }
    }
    if (cc == 0) starter = out.size();
    last_class = cc;
    out.push_back(c);
  }
  return out;
}

bool is_nfc(std::u32string_view text) { return is_stable(text) || to_nfc(text) == text; }

}  // namespace quorin_project_detector::utils::unicode
