#pragma once
// UTS #46 (Unicode IDNA Compatibility Processing) ToASCII, with the options the URL Standard's
// domain to ASCII uses: CheckHyphens false, CheckBidi true, CheckJoiners true,
// UseSTD3ASCIIRules false, Transitional_Processing false, VerifyDnsLength false,
// IgnoreInvalidPunycode false.
#include <optional>
#include <string>
#include <string_view>

#include "utils/unicode/tables.h"

namespace quorin_project_detector::utils::unicode {

// The UTS #46 status of `c` and, for a mapped code point, its mapping value (see tables.h).
struct IdnaEntry {
  tables::IdnaStatus status;
  uint32_t mapping;
};
IdnaEntry idna_entry(char32_t c);

// `domain` is UTF-8 (ill-formed sequences read as U+FFFD, which is disallowed). nullopt when
// processing recorded an error; the result may be empty (an empty domain, or only ignored code
// points).
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace quorin_project_detector::utils::unicode
