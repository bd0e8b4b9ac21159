// QualifierUtils: the qualifier predicates and the analysis of directory names, as static methods.
#include <string>
#include <utility>

#include "binding/classes.h"
#include "utils/json_value.h"
#include "utils/qualifier/utils_impl.h"

namespace quorin_project_detector {
namespace {

namespace q = utils::qualifier;
using utils::JsonValue;

// Turns the analysis result into an array of objects, one per qualifier and in the order the name
// holds them. A name that does not fit gives an empty array, not an error.
JsonValue analyze_qualifier(std::string name) {
  utils::JsonArray items;
  // The reference is non-const so that each value's text can be moved out below; the temporary
  // vector lives until the loop ends.
  for (q::Qualifier& qualifier : q::analyze_qualifier(name)) {
    items.push_back(JsonValue::from_members({
        {"qualifierType", JsonValue::from_text(std::string(q::qualifier_type_name(qualifier.type)))},
        {"qualifierValue", JsonValue::from_text(std::move(qualifier.value))},
    }));
  }
  return JsonValue::from_array(std::move(items));
}

// These wrappers take owned strings and pass them on as views, which stay valid for the length of
// the call. Each name is declared once in this namespace, so its address can be a template
// argument without a cast.
bool is_color_mode(std::string text) { return q::is_color_mode(text); }
bool is_device_type(std::string text) { return q::is_device_type(text); }
bool is_language_code(std::string text) { return q::is_language_code(text); }
bool is_mcc(uint32_t country_code) { return q::is_mcc(country_code); }
bool is_mcc_code(std::string text) { return q::is_mcc_code(text); }
// Both arguments have the same type, so swapping them would still compile; the network code comes
// first here and in the call.
bool is_mnc(uint32_t network_code, uint32_t country_code) { return q::is_mnc(network_code, country_code); }
bool is_mnc_code(std::string text, uint32_t country_code) { return q::is_mnc_code(text, country_code); }
bool is_orientation(std::string text) { return q::is_orientation(text); }
bool is_region_code(std::string text) { return q::is_region_code(text); }
bool is_screen_density(std::string text) { return q::is_screen_density(text); }

}  // namespace

// Ties each wrapper above to the name it is registered under. A new predicate needs both a wrapper
// and an entry here.
binding::ClassSpec qualifier_utils_class() {
  using binding::static_method;
  return {binding::ClassId::QualifierUtils,
          {
              static_method<&analyze_qualifier>("analyzeQualifier"),
              static_method<&is_color_mode>("isColorMode"),
              static_method<&is_device_type>("isDeviceType"),
              static_method<&is_language_code>("isLanguageCode"),
              static_method<&is_mcc>("isMcc"),
              static_method<&is_mcc_code>("isMccCode"),
              static_method<&is_mnc>("isMnc"),
              static_method<&is_mnc_code>("isMncCode"),
              static_method<&is_orientation>("isOrientation"),
              static_method<&is_region_code>("isRegionCode"),
              static_method<&is_screen_density>("isScreenDensity"),
          }};
}

}  // namespace quorin_project_detector
