#pragma once
// Unicode Normalization Form C (canonical decomposition, canonical ordering, canonical
// composition with the composition exclusions, and the Hangul syllable arithmetic).
#include <string>
#include <string_view>

namespace quorin_project_detector::utils::unicode {

std::u32string to_nfc(std::u32string_view text);

bool is_nfc(std::u32string_view text);

}  // namespace quorin_project_detector::utils::unicode
