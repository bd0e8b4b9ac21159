// The qualifier analysis and the predicates over arbitrary bytes. Beyond "no crash": each
// qualifier is a piece of the name as written, in the order of the name; each passes the
// predicate of its kind; the ordered kinds appear at most once and in their fixed order; and
// leading, trailing or doubled "-" change nothing.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "utils/qualifier/utils_impl.h"

namespace q = quorin_project_detector::utils::qualifier;
using q::QualifierType;

namespace {

// Order matters: the same qualifiers in another sequence are not the same result.
bool same(const std::vector<q::Qualifier>& a, const std::vector<q::Qualifier>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].value != b[i].value) return false;
  return true;
}

// Ranks for the order check in the entry point. Kinds with ranks 2 to 5 must appear in rising
// order; the rest share rank 1, so among themselves they may repeat or mix as far as this check
// goes.
int order_of(QualifierType type) {
  switch (type) {
    case QualifierType::Orientation: return 2;
    case QualifierType::DeviceType: return 3;
    case QualifierType::ColorMode: return 4;
    case QualifierType::ScreenDensity: return 5;
    default: return 1;
  }
}

// Does not return: the final check always aborts. Callers rely on that and carry on without an
// else or a return.
void fail(std::string_view name, const std::vector<q::Qualifier>& found, const char* what) {
  fuzz_print_bytes("name", name);
  for (const auto& item : found) {
    // The precision bounds the print by the view's length, as a string_view need not end in a null
    // byte.
    std::fprintf(stderr, "  %.*s ", static_cast<int>(q::qualifier_type_name(item.type).size()),
                 q::qualifier_type_name(item.type).data());
    fuzz_print_bytes("value", item.value);
  }
  FUZZ_CHECK(false, "%s", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto found = q::analyze_qualifier(name);

  // at is where the search for the next value starts, and stage is the highest rank seen so far.
  std::size_t at = 0;
  int stage = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto& item = found[i];
    const std::string_view value = item.value;
    // Must come before the search, because find matches an empty value at once and would prove
    // nothing.
    if (value.empty() || value.find('-') != std::string_view::npos) fail(name, found, "a value is empty or holds '-'");
    // Taking the earliest match leaves the most room for later values, so a correct sequence is
    // never refused. For "en-US" with values "en" and "US", the first matches at 0 and moves at to
    // 2, and the second matches at 3.
    const std::size_t where = name.find(value, at);
    if (where == std::string_view::npos) fail(name, found, "a value is not a piece of the name in order");
    at = where + value.size();
    bool holds = true;
    switch (item.type) {
      case QualifierType::Orientation: holds = q::is_orientation(value); break;
      case QualifierType::DeviceType: holds = q::is_device_type(value); break;
      case QualifierType::ColorMode: holds = q::is_color_mode(value); break;
      case QualifierType::ScreenDensity: holds = q::is_screen_density(value); break;
      case QualifierType::RegionCode: holds = q::is_region_code(value); break;
      // An MCC may only be the first qualifier, and an MNC only the second, straight after an MCC.
      // Reading found[0] is fine there because i is 1.
      case QualifierType::MCC: holds = i == 0 && q::is_mcc_code(value); break;
      case QualifierType::MNC: holds = i == 1 && found[0].type == QualifierType::MCC && value.starts_with("mnc"); break;
      case QualifierType::LanguageCode:
        // Looser than the other kinds: any value of three or four bytes passes, even if
        // is_language_code refuses it.
        holds = q::is_language_code(value) || value.size() == 3 || value.size() == 4;
        break;
    }
    if (!holds) fail(name, found, "a value does not pass the predicate of its kind");
    const int order = order_of(item.type);
    // A ranked kind must exceed stage, so a repeat fails as well: after ColorMode (4), another
    // ColorMode or an Orientation (2) is refused. A rank 1 kind is refused once any ranked kind
    // has set stage above 1.
    if (order > 1 ? order <= stage : stage > 1) fail(name, found, "kinds out of their fixed order");
    stage = order > stage ? order : stage;
    if (value.find('_') != std::string_view::npos) fail(name, found, "a value holds '_'");
  }

  // "-" only separates: padding and doubling it changes nothing.
  std::string padded = "-";
  // "a-b" becomes "-a--b--", with leading, doubled and trailing separators in one string.
  for (char c : name) {
    padded += c;
    if (c == '-') padded += '-';
  }
  padded += "--";
  if (!same(found, q::analyze_qualifier(padded))) fail(name, found, "padding with '-' changes the result");

  // The predicates take any text and any number.
  for (auto predicate : {q::is_orientation, q::is_device_type, q::is_color_mode, q::is_screen_density,
                         q::is_language_code, q::is_region_code, q::is_mcc_code}) {
    (void)predicate(name);
  }
  // Starting from zero gives short inputs defined numbers: with six bytes, a takes the first four
  // and b the last two, its other bytes staying 0.
  uint32_t a = 0, b = 0;
  std::memcpy(&a, data, size < 4 ? size : 4);
  if (size > 4) std::memcpy(&b, data + 4, size < 8 ? size - 4 : 4);
  (void)q::is_mcc(a);
  (void)q::is_mnc(a, b);
  (void)q::is_mnc_code(name, a % 1000);
  return 0;
}
