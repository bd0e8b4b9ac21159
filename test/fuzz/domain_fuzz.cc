// The URL Standard's domain to ASCII over arbitrary bytes: it never crashes, and what it accepts
// is a non-empty, lower-case ASCII domain without forbidden code points that it maps to itself
// (the result is a fixed point). UTS #46 ToASCII runs on the same bytes as well, for its own
// crashes and hangs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "utils/unicode/idna.h"
#include "utils/url.h"

namespace url = quorin_project_detector::utils::url;
namespace unicode = quorin_project_detector::utils::unicode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> ascii = url::domain_to_ascii(input);
  (void)unicode::uts46_to_ascii(input);
  if (!ascii) return 0;
  FUZZ_CHECK(!ascii->empty(), "an accepted domain is empty");
  for (unsigned char c : *ascii) {
    FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '%' && c != '/' && c != ':' && c != '@', "an accepted domain has byte 0x%02X", c);
    FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), "an accepted domain has an upper-case letter");
  }
  const std::optional<std::string> again = url::domain_to_ascii(*ascii);
  if (!again || *again != *ascii) {
    fuzz_print_bytes("input", input);
    fuzz_print_bytes("first", *ascii);
    if (again) fuzz_print_bytes("second", *again);
  }
  FUZZ_CHECK(again.has_value(), "domain to ASCII refuses its own output");
  FUZZ_CHECK(*again == *ascii, "domain to ASCII is not idempotent");
  return 0;
}
