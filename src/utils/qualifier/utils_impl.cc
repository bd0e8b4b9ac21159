/*
 * Splits a directory name at "-" and reads the parts from left to right into typed qualifiers. An
 * Analysis object carries the results and the stage reached so far; the first part may hold mobile
 * codes, a locale or a single qualifier, while later parts are limited by that stage. One part
 * that cannot be read rejects the whole name, whatever was collected before it. The predicates
 * that classify the pieces are also usable on their own: fixed word lists for some kinds, table
 * lookups for languages, regions and mobile codes.
 */
#include "utils/qualifier/utils_impl.h"

#include <array>
#include <climits>
#include <cstddef>
#include <optional>

#include "utils/ascii.h"
#include "utils/qualifier/language_code.h"
#include "utils/unicode.h"
#include "utils/unicode/properties.h"

namespace quorin_project_detector::utils::qualifier {
namespace {

// Full lower-case mapping of the root locale; invalid UTF-8 reads as U+FFFD, so every input has
// an answer.
std::string lower_case(std::string_view text) { return utf32_to_utf8(unicode::to_lower(utf8_to_utf32(text))); }

// Word rule: the whole text lower-cased, then compared byte for byte; nothing is trimmed.
template <std::size_t N>
bool is_word_of(std::string_view text, const std::array<std::string_view, N>& words) {
  const std::string lower = lower_case(text);
  for (std::string_view word : words) {
    if (lower == word) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 2> orientation_words = {"vertical", "horizontal"};
constexpr std::array<std::string_view, 6> device_type_words = {"phone", "tablet", "car", "tv", "wearable", "2in1"};
constexpr std::array<std::string_view, 2> color_mode_words = {"dark", "light"};
constexpr std::array<std::string_view, 6> screen_density_words = {"sdpi", "mdpi", "ldpi", "xldpi", "xxldpi", "xxxldpi"};

// An optional single "+" and then decimal digits only, at most 4294967295 (leading zeros allowed).
std::optional<uint32_t> parse_uint32(std::string_view text) {
  // Only one sign is dropped, so "++1" fails at its second "+", and "+" alone fails the empty test
  // that follows.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!ascii::is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after every digit keeps `value` within 32 bits before the next multiplication, so
    // the 64-bit arithmetic cannot wrap however long the text is. "4294967296" is refused at its
    // last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Copies the stretches between matches in one pass; text that forms a new match once pieces are
// joined is not searched again. `needle` must not be empty, or the search would never advance.
std::string remove_all(std::string_view text, std::string_view needle) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    std::size_t found = text.find(needle, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    at = found + needle.size();
  }
  out.append(text.substr(at));
  return out;
}

// The number that a prefixed code ("mcc460", "mnc00") stands for, when the text has the shape.
std::optional<uint32_t> prefixed_number(std::string_view text, std::string_view prefix) {
  // "mnc00" leaves "00" and gives 0, so zero is a real result and callers must test the optional,
  // not the number.
  if (!text.starts_with(prefix)) return std::nullopt;
  return parse_uint32(remove_all(text, prefix));
}

// Every character has the Alphabetic property; an invalid sequence counts as not alphabetic.
bool is_alphabetic(std::string_view text) {
  // The check comes before decoding because decoding would turn bad bytes into U+FFFD and hide
  // them.
  if (!is_valid_utf8(text)) return false;
  for (char32_t c : utf8_to_utf32(text)) {
    if (!unicode::is_alphabetic(c)) return false;
  }
  return true;
}

// The pieces are views into `text`. With `keep_empty` the result has at least one piece, even for
// empty text; without it, empty text or text made only of separators gives none.
std::vector<std::string_view> split(std::string_view text, char separator, bool keep_empty) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    std::size_t found = text.find(separator, at);
    std::string_view piece = text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at);
    if (keep_empty || !piece.empty()) pieces.push_back(piece);
    if (found == std::string_view::npos) break;
    at = found + 1;
  }
  return pieces;
}

// How far one analysis has come; ordered kinds may only follow in this order.
enum class Stage : uint8_t {
  start = 0,
  locale = 1,
  orientation = 2,
  device_type = 3,
  color_mode = 4,
  screen_density = 5,
};

// Holds the state of one name's analysis. A read method that returns false may already have added
// qualifiers, so the caller must then discard the object.
class Analysis {
 public:
  // Moves the results out, so it is meant to be the last call on the object.
  std::vector<Qualifier> take() { return std::move(result_); }

  // Language, script and region segments joined by "_", in any order and number.
  bool read_locale(std::string_view text) {
    for (std::string_view segment : split(text, '_', false)) {
      // Language is tested before region, so a two-letter segment that is valid as both counts as
      // a language. The sizes here are in bytes, not characters.
      if (segment.size() == 2 && is_language_code(segment)) {
        add(QualifierType::LanguageCode, segment);
      } else if (is_region_code(segment)) {
        add(QualifierType::RegionCode, segment);
      } else if ((segment.size() == 3 || segment.size() == 4) && is_alphabetic(segment)) {
        add(QualifierType::LanguageCode, segment);  // script subtags and three-letter languages
      } else if (is_language_code(segment)) {
        add(QualifierType::LanguageCode, segment);
      } else {
        return false;
      }
    }
    stage_ = Stage::locale;
    return true;
  }

  // "mcc<country>_mnc<network>", optionally followed by "_" and a locale.
  bool read_mobile_codes(std::string_view text) {
    // Empty pieces are kept so that positions stay strict: "mcc460__mnc00" has an empty second
    // piece and fails.
    std::vector<std::string_view> segments = split(text, '_', true);
    if (!is_mcc_code(segments[0])) return false;
    add(QualifierType::MCC, segments[0]);
    // The dereference relies on the is_mcc_code test above, which succeeds only when this same
    // parse gives a number.
    const uint32_t country_code = *prefixed_number(segments[0], "mcc");
    if (segments.size() < 2 || !is_mnc_code(segments[1], country_code)) return false;
    add(QualifierType::MNC, segments[1]);
    stage_ = Stage::locale;
    if (segments.size() == 2) return true;
    // The third piece is a view into `text`, so the pointer difference is its offset, and
    // everything from there on is read as one locale. In "mcc460_mnc00_zh_CN" the offset is 13,
    // leaving "zh_CN".
    const std::size_t rest = static_cast<std::size_t>(segments[2].data() - text.data());
    return read_locale(text.substr(rest));
  }

  // Each test needs a stage below the kind's own, so kinds may be skipped but not repeated or
  // reversed. After "vertical" (stage 2), "dark" is accepted and moves to stage 4; a following
  // "phone" needs stage 2 or less and fails.
  bool read_ordered(std::string_view part) {
    if (stage_ <= Stage::locale && is_orientation(part)) return advance(QualifierType::Orientation, part, Stage::orientation);
    if (stage_ <= Stage::orientation && is_device_type(part)) return advance(QualifierType::DeviceType, part, Stage::device_type);
    if (stage_ <= Stage::device_type && is_color_mode(part)) return advance(QualifierType::ColorMode, part, Stage::color_mode);
    if (stage_ <= Stage::color_mode && is_screen_density(part)) {
      return advance(QualifierType::ScreenDensity, part, Stage::screen_density);
    }
    return false;
  }

  bool read_first(std::string_view part) {
    if (part.find('_') != std::string_view::npos) {
      // A mobile-code part that fails is not tried again as a locale.
      if (part.starts_with("mcc") && part.find("_mnc") != std::string_view::npos) return read_mobile_codes(part);
      return read_locale(part);
    }
    // Locale codes are tried before the word lists, so a part found in both is taken as a locale
    // code.
    if (is_language_code(part)) return advance(QualifierType::LanguageCode, part, Stage::locale);
    if (is_region_code(part)) return advance(QualifierType::RegionCode, part, Stage::locale);
    return read_ordered(part);
  }

  bool read_later(std::string_view part) {
    // Without "_" only the ordered kinds are tried, so a lone language or region code is accepted
    // in the first part alone.
    if (part.find('_') == std::string_view::npos) return read_ordered(part);
    if (stage_ >= Stage::orientation) return false;
    return read_locale(part);
  }

 private:
  void add(QualifierType type, std::string_view value) { result_.push_back({type, std::string(value)}); }
  bool advance(QualifierType type, std::string_view value, Stage next) {
    add(type, value);
    stage_ = next;
    return true;
  }

  Stage stage_ = Stage::start;
  std::vector<Qualifier> result_;
};

}  // namespace

std::string_view qualifier_type_name(QualifierType type) {
  switch (type) {
    case QualifierType::MCC: return "MCC";
    case QualifierType::MNC: return "MNC";
    case QualifierType::RegionCode: return "RegionCode";
    case QualifierType::Orientation: return "Orientation";
    case QualifierType::ScreenDensity: return "ScreenDensity";
    case QualifierType::ColorMode: return "ColorMode";
    case QualifierType::LanguageCode: return "LanguageCode";
    case QualifierType::DeviceType: return "DeviceType";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::vector<Qualifier> analyze_qualifier(std::string_view name) {
  Analysis analysis;
  bool first = true;
  for (std::string_view part : split(name, '-', false)) {
    const bool read = first ? analysis.read_first(part) : analysis.read_later(part);
    // Returning a fresh empty vector drops what earlier parts added, so callers never see a
    // partial analysis.
    if (!read) return {};
    first = false;
  }
  return analysis.take();
}

bool is_orientation(std::string_view text) { return is_word_of(text, orientation_words); }
bool is_device_type(std::string_view text) { return is_word_of(text, device_type_words); }
bool is_color_mode(std::string_view text) { return is_word_of(text, color_mode_words); }
bool is_screen_density(std::string_view text) { return is_word_of(text, screen_density_words); }

// Letter case does not matter: "zh", "ZH" and "zH" all become "Zh", the form the table holds.
// Non-empty input decodes to at least one code point, which keeps both substr calls in range.
bool is_language_code(std::string_view text) {
  if (text.empty()) return false;
  const std::u32string wide = utf8_to_utf32(text);
  // First character: full upper-case mapping; the rest, on its own: full lower-case mapping.
  const std::u32string_view all(wide);
  const std::u32string normalised = unicode::to_upper(all.substr(0, 1)) + unicode::to_lower(all.substr(1));
  return is_held_language_code(utf32_to_utf8(normalised));
}

bool is_region_code(std::string_view text) { return is_held_region_code(text); }

bool is_mcc(uint32_t country_code) { return is_held_mcc(country_code); }

bool is_mnc(uint32_t network_code, uint32_t country_code) { return is_held_mnc(network_code, country_code); }

// Needs both the shape and a held number: "mcc460" parses to 460, which is then looked up.
bool is_mcc_code(std::string_view text) {
  std::optional<uint32_t> country_code = prefixed_number(text, "mcc");
  return country_code && is_mcc(*country_code);
}

// The same network number can be valid under one country and not another, so the country code must
// come from the matching mcc segment.
bool is_mnc_code(std::string_view text, uint32_t country_code) {
  std::optional<uint32_t> network_code = prefixed_number(text, "mnc");
  return network_code && is_mnc(*network_code, country_code);
}

}  // namespace quorin_project_detector::utils::qualifier
