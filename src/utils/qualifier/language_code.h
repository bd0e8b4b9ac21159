#pragma once
// The code tables behind the qualifier predicates: two-letter language codes, region codes,
// mobile country codes and the mobile network codes valid under each country code.
#include <cstdint>
#include <string_view>

namespace quorin_project_detector::utils::qualifier {

// `normalised` is compared as held: first letter upper case, second lower case ("Zh").
bool is_held_language_code(std::string_view normalised);
// Upper case only ("CN").
bool is_held_region_code(std::string_view code);
bool is_held_mcc(uint32_t country_code);
// Network code first, as the JavaScript `isMnc` takes it.
bool is_held_mnc(uint32_t network_code, uint32_t country_code);

}  // namespace quorin_project_detector::utils::qualifier
