#pragma once
// UTF-8 helpers shared by the path rules, file reading and position counting.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorin_project_detector::utils {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal invalid subsequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Number of code points (complete UTF-8 sequences, or lone bytes of an invalid one) in `bytes`.
std::size_t count_code_points(std::string_view bytes);

}  // namespace quorin_project_detector::utils
