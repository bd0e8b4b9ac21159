#include "utils/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Both directions are exact: a literal is read by comparing it, as an integer fraction, with the
// binary digits it produces one by one (after a fast path where one IEEE operation is exact),
// and a double is written from its exact decimal expansion, choosing the shortest prefix that
// reads back. Speed matters little here: element files hold few non-integer numbers, and the
// written form only appears in error messages.

namespace quorin_project_detector::utils {

namespace {

// An unsigned integer of any size in 32-bit limbs, least significant first, with only the
// operations the two conversions use.
class BigUint {
 public:
  explicit BigUint(uint64_t value = 0) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<uint32_t>(value));
  }

  bool is_zero() const { return limbs_.empty(); }

  // *this = *this * factor + addend; factor is not 0.
  void multiply_add(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& limb : limbs_) {
      const uint64_t product = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  }

  // *this *= base^exponent, in steps of the largest power of `base` (5 or 10) that fits a limb.
  void multiply_power(uint32_t base, long long exponent) {
    uint32_t step = 1;
    int per_step = 0;
    while (step <= UINT32_MAX / base) {
      step *= base;
      ++per_step;
    }
    for (; exponent >= per_step; exponent -= per_step) multiply_add(step, 0);
    uint32_t last = 1;
    for (; exponent > 0; --exponent) last *= base;
    if (last != 1) multiply_add(last, 0);
  }

  void shift_left(long long bits) {
    if (is_zero() || bits == 0) return;
    const auto whole = static_cast<std::size_t>(bits / 32);
    const int part = static_cast<int>(bits % 32);
    if (part != 0) {
      uint32_t carry = 0;
      for (uint32_t& limb : limbs_) {
        const uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0);
  }

  long long bit_length() const {
    if (is_zero()) return 0;
    return 32 * static_cast<long long>(limbs_.size() - 1) + (32 - __builtin_clz(limbs_.back()));
  }

  int compare(const BigUint& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  // *this -= other, where other <= *this.
  void subtract(const BigUint& other) {
    int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      int64_t difference = int64_t{limbs_[i]} - borrow - (i < other.limbs_.size() ? int64_t{other.limbs_[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<uint32_t>(difference + (borrow << 32));
    }
    trim();
  }

  // Decimal digits without leading zeros ("0" for zero).
  std::string to_decimal() const {
    std::vector<uint32_t> chunks;  // base 10^9, least significant first
    std::vector<uint32_t> rest = limbs_;
    while (!rest.empty()) {
      uint64_t remainder = 0;
      for (std::size_t i = rest.size(); i-- > 0;) {
        const uint64_t current = (remainder << 32) | rest[i];
        rest[i] = static_cast<uint32_t>(current / 1'000'000'000);
        remainder = current % 1'000'000'000;
      }
      while (!rest.empty() && rest.back() == 0) rest.pop_back();
      chunks.push_back(static_cast<uint32_t>(remainder));
    }
    if (chunks.empty()) return "0";
    std::string text = std::to_string(chunks.back());
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
      const std::string chunk = std::to_string(chunks[i]);
      text.append(9 - chunk.size(), '0').append(chunk);
    }
    return text;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<uint32_t> limbs_;
};

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Deciding the nearest double never needs more significant digits than a halfway point between
// two doubles has (at most 767); the digits beyond this many only matter as being zero or not.
constexpr std::size_t kKeptDigits = 800;

// The nearest double to digits × 10^exponent; digits has no leading zeros and is not empty.
double nearest_double(std::string_view digits, long long exponent) {
  // The value lies in [10^(magnitude - 1), 10^magnitude): far outside the doubles' range the
  // answer is plain.
  const long long magnitude = static_cast<long long>(digits.size()) + exponent;
  if (magnitude > 310) return std::numeric_limits<double>::infinity();
  if (magnitude < -330) return 0.0;

  // Fast path: an integer below 2^53 and a power of ten that are both exact doubles, so the one
  // multiplication or division rounds once, correctly.
  if (digits.size() <= 15 && exponent >= -22 && exponent <= 22) {
    uint64_t integer = 0;
    for (char c : digits) integer = integer * 10 + static_cast<uint64_t>(c - '0');
    const double d = static_cast<double>(integer);
    return exponent < 0 ? d / kExactPowersOfTen[-exponent] : d * kExactPowersOfTen[exponent];
  }

  // Exact path: the value is the fraction numerator / denominator; its binary digits come one at
  // a time by long division, and the remainder tells what lies beyond the last one.
  BigUint numerator;
  for (char c : digits) numerator.multiply_add(10, static_cast<uint32_t>(c - '0'));
  BigUint denominator(1);
  if (exponent >= 0) {
    numerator.multiply_power(10, exponent);
  } else {
    denominator.multiply_power(10, -exponent);
  }
  // Scale by a power of two so that denominator <= numerator < 2 * denominator; the value is then
  // in [2^top, 2^(top + 1)).
  long long top = numerator.bit_length() - denominator.bit_length();
  if (top >= 0) {
    denominator.shift_left(top);
  } else {
    numerator.shift_left(-top);
  }
  if (numerator.compare(denominator) < 0) {
    numerator.shift_left(1);
    --top;
  }
  if (top > 1023) return std::numeric_limits<double>::infinity();
  // Bits after the leading one that the result keeps: 52 for a normal double, fewer below 2^-1022
  // where the last bit weighs 2^-1074.
  const long long kept = std::min<long long>(52, top + 1074);
  if (kept < -1) return 0.0;  // below half the smallest subnormal
  // The leading bit, the kept bits and one rounding bit (for kept == -1 the leading bit is the
  // rounding bit).
  numerator.subtract(denominator);
  uint64_t bits = 1;
  for (long long i = 0; i <= kept; ++i) {
    numerator.shift_left(1);
    bits <<= 1;
    if (numerator.compare(denominator) >= 0) {
      numerator.subtract(denominator);
      bits |= 1;
    }
  }
  uint64_t mantissa = bits >> 1;
  const bool round_bit = (bits & 1) != 0;
  const bool beyond = !numerator.is_zero();
  if (round_bit && (beyond || (mantissa & 1) != 0)) ++mantissa;
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(top - kept));
}

// Adds one to the last digit; "99" becomes "100".
std::string increment(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) return "1" + digits;
  ++digits[i - 1];
  return digits;
}

}  // namespace

double decimal_to_double(std::string_view literal) {
  const std::size_t e = literal.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view text = literal.substr(e + 1);
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    // Saturates far beyond any double's range, whatever the literal's length.
    for (char c : text) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000'000);
    if (negative) exponent = -exponent;
  }
  // The significant digits (no leading zeros, at most kKeptDigits, then a 1 standing for any
  // further non-zero ones) and the power of ten they are scaled by.
  std::string digits;
  bool after_point = false;
  bool dropped_nonzero = false;
  for (char c : literal.substr(0, e)) {
    if (c == '.') {
      after_point = true;
    } else if (digits.empty() && c == '0') {
      if (after_point) --exponent;
    } else if (digits.size() < kKeptDigits) {
      digits.push_back(c);
      if (after_point) --exponent;
    } else {
      dropped_nonzero = dropped_nonzero || c != '0';
      if (!after_point) ++exponent;
    }
  }
  if (dropped_nonzero) {
    digits.push_back('1');
    --exponent;
  }
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (digits.empty()) return 0.0;
  return nearest_double(digits, exponent);
}

std::string number_to_js_string(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return "0";
  if (value < 0) {
    // Not `"-" + text`: GCC 12 warns falsely about an overlapping copy there (-Wrestrict).
    std::string text = number_to_js_string(-value);
    text.insert(text.begin(), '-');
    return text;
  }
  if (std::isinf(value)) return "Infinity";

  // The exact decimal expansion: value = mantissa × 2^power = exact × 10^(point - exact.size()).
  int binary_exponent = 0;
  const double fraction = std::frexp(value, &binary_exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int power = binary_exponent - 53;
  BigUint integer(mantissa);
  long long point = 0;
  if (power >= 0) {
    integer.shift_left(power);
  } else {
    integer.multiply_power(5, -power);  // m × 2^-k = m × 5^k / 10^k
    point = power;
  }
  std::string exact = integer.to_decimal();
  point += static_cast<long long>(exact.size());
  while (exact.back() == '0') exact.pop_back();

  // The shortest prefix, rounded down or up, that reads back as the value; of two that do, the
  // nearer, and of two equally near the even one.
  std::string digits = exact;
  long long digits_point = point;
  for (std::size_t k = 1; k < exact.size(); ++k) {
    const std::string lower = exact.substr(0, k);
    std::string upper = increment(lower);
    long long upper_point = point;
    if (upper.size() > k) {
      upper.pop_back();
      ++upper_point;
    }
    const auto reads_back = [&](const std::string& d, long long p) {
      return decimal_to_double(d + "e" + std::to_string(p - static_cast<long long>(d.size()))) == value;
    };
    const bool lower_ok = reads_back(lower, point);
    const bool upper_ok = reads_back(upper, upper_point);
    if (!lower_ok && !upper_ok) continue;
    bool take_upper = upper_ok;
    if (lower_ok && upper_ok) {
      const std::string_view tail = std::string_view(exact).substr(k);  // not empty, ends in non-zero
      take_upper = tail[0] > '5' || (tail[0] == '5' && (tail.size() > 1 || (lower.back() - '0') % 2 == 1));
    }
    digits = take_upper ? upper : lower;
    digits_point = take_upper ? upper_point : point;
    while (digits.back() == '0') digits.pop_back();
    break;
  }

  // JavaScript's layout: plain digits from 1e-6 up to below 1e21, exponent form beyond.
  const auto k = static_cast<long long>(digits.size());
  const long long n = digits_point;
  if (k <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) return digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  const long long shown = n - 1;
  const std::string exponent = (shown < 0 ? "e-" : "e+") + std::to_string(shown < 0 ? -shown : shown);
  return k == 1 ? digits + exponent : digits.substr(0, 1) + "." + digits.substr(1) + exponent;
}

}  // namespace quorin_project_detector::utils
