// The WHATWG URL parser and serialiser over arbitrary bytes. Every URL it accepts serialises to
// printable ASCII that parses again to the same URL and the same text (the serialisation is a
// fixed point), and the serialisation agrees with the components.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "utils/url.h"

namespace url = quorin_project_detector::utils::url;

namespace {

// Query, fragment and port are compared as optionals, so an absent query differs from one that is
// present but empty.
bool same_url(const url::Url& a, const url::Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password &&
         a.host_kind == b.host_kind && a.host == b.host && a.port == b.port && a.opaque_path == b.opaque_path &&
         a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

// A port of -1 means none is set. An absent query or fragment prints no line, while an empty one
// prints as "", which keeps the two apart in a report.
void dump(const char* label, const url::Url& u) {
  std::fprintf(stderr, "%s:\n", label);
  fuzz_print_bytes("  scheme", u.scheme);
  fuzz_print_bytes("  username", u.username);
  fuzz_print_bytes("  password", u.password);
  std::fprintf(stderr, "  host kind %d\n", static_cast<int>(u.host_kind));
  fuzz_print_bytes("  host", u.host);
  std::fprintf(stderr, "  port %d, opaque path %d\n", u.port ? *u.port : -1, u.opaque_path);
  fuzz_print_bytes("  path", u.path);
  if (u.query) fuzz_print_bytes("  query", *u.query);
  if (u.fragment) fuzz_print_bytes("  fragment", *u.fragment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parsed = url::parse(input);
  if (!parsed) return 0;
  const std::string href = url::serialize(*parsed);

  // Failures are gathered in one flag so that the input, the serialised text and the components
  // are printed together before the abort.
  bool fails = false;
  for (unsigned char c : href) fails = fails || c < 0x20 || c > 0x7e;
  fails = fails || href.compare(0, parsed->scheme.size() + 1, parsed->scheme + ":") != 0;
  // The fragment comes last in a serialised URL, so with fragment "x" the text must end in "#x".
  if (parsed->fragment) fails = fails || !href.ends_with("#" + *parsed->fragment);
  const bool slash = !parsed->path.empty() && parsed->path[0] == '/';
  // An opaque path must not start with '/', or its text would read back as a hierarchical path.
  // Any other path must start with '/' or be empty.
  fails = fails || parsed->scheme.empty() || (parsed->opaque_path ? slash : !(slash || parsed->path.empty()));
  if (fails) {
    fuzz_print_bytes("input", input);
    fuzz_print_bytes("href", href);
    dump("url", *parsed);
    FUZZ_CHECK(false, "the serialisation disagrees with the components or is not printable ASCII");
  }

  // Both comparisons are needed: equal text alone could hide a component that moved to another
  // field, and equal components alone would not compare the text.
  const auto again = url::parse(href);
  if (!again || !same_url(*parsed, *again) || url::serialize(*again) != href) {
    fuzz_print_bytes("input", input);
    fuzz_print_bytes("href", href);
    dump("url", *parsed);
    // The second parse may itself be what failed, and then there is no URL to print.
    if (again) {
      dump("href parsed again", *again);
      fuzz_print_bytes("serialised again", url::serialize(*again));
    }
    FUZZ_CHECK(false, "the serialisation is not a fixed point of parse and serialise");
  }
  return 0;
}
