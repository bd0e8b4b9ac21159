#pragma once
// Qualifier analysis of resource directory names, and the predicates of each qualifier kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin_project_detector::utils::qualifier {

enum class QualifierType : uint8_t {
  MCC,
  MNC,
  RegionCode,
  Orientation,
  ScreenDensity,
  ColorMode,
  LanguageCode,
  DeviceType,
};
inline constexpr std::size_t qualifier_type_count = static_cast<std::size_t>(QualifierType::DeviceType) + 1;

// The kind's name, which is also its QualifierType value in JavaScript ("MCC", "RegionCode", ...).
std::string_view qualifier_type_name(QualifierType type);

struct Qualifier {
  QualifierType type;
  std::string value;
};

// Splits a directory name into typed qualifiers; empty when the name does not fit.
std::vector<Qualifier> analyze_qualifier(std::string_view name);

bool is_orientation(std::string_view text);
bool is_device_type(std::string_view text);
bool is_color_mode(std::string_view text);
bool is_screen_density(std::string_view text);
bool is_language_code(std::string_view text);
bool is_region_code(std::string_view text);
bool is_mcc(uint32_t country_code);
bool is_mnc(uint32_t network_code, uint32_t country_code);
bool is_mcc_code(std::string_view text);
bool is_mnc_code(std::string_view text, uint32_t country_code);

}  // namespace quorin_project_detector::utils::qualifier
