#pragma once

#include <string>
#include <string_view>

// Decimal text of binary floating-point numbers, exact and independent of the C locale, written
// here rather than taken from std::from_chars/std::to_chars because not every C++ runtime the
// addon is built with has their floating-point forms (GCC 10's libstdc++ lacks them).

namespace quorin_project_detector::utils {

// The double nearest to a decimal literal (ties to even): digits with at most one '.', at least
// one digit, then optionally 'e' or 'E', an optional sign and at least one digit. No sign, no
// spaces: the caller's grammar has checked the form. Too large reads as infinity, too small as 0.
double decimal_to_double(std::string_view literal);

// The text JavaScript's Number.prototype.toString() gives: the fewest significant digits that
// read back as `value` (the nearest such when several), in fixed or exponent form as JavaScript
// chooses; "NaN", "Infinity" and "-Infinity" for the non-finite values, "0" for both zeros.
std::string number_to_js_string(double value);

}  // namespace quorin_project_detector::utils
