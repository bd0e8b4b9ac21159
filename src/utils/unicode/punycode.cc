#include "utils/unicode/punycode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace quorin_project_detector::utils::unicode {
namespace {

constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 0x80;
constexpr char kDelimiter = '-';
constexpr uint32_t kMaxInt = std::numeric_limits<uint32_t>::max();

uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// The digit value of `c`, or kBase when it is not a digit.
uint32_t decode_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0') + 26;
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  return kBase;
}

uint32_t threshold(uint32_t k, uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

// A Fenwick tree of counts over positions 0..size-1. Both directions of Punycode are written
// over it so that a label of L code points costs O(L log L): the RFC's own loops scan the label
// once per distinct code point (encoding) or insert into the middle of the output (decoding),
// which is quadratic on hostile hosts.
class PositionCounts {
 public:
  explicit PositionCounts(std::size_t size, bool all_set) : tree_(size + 1, 0) {
    if (!all_set) return;
    for (std::size_t i = 1; i <= size; ++i) tree_[i] = static_cast<uint32_t>(i & (~i + 1));
  }
  void add(std::size_t position, int delta) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += static_cast<uint32_t>(delta);
  }
  // The count over positions [0, end).
  uint32_t prefix(std::size_t end) const {
    uint32_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The position of the (rank + 1)-th counted one.
  std::size_t find(uint32_t rank) const {
    std::size_t at = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (at + step < tree_.size() && tree_[at + step] <= rank) {
        at += step;
        rank -= tree_[at];
      }
    }
    return at;
  }

 private:
  std::vector<uint32_t> tree_;
};

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
  if (input.size() >= kMaxInt) return std::nullopt;
  std::string out;
  // The non-basic code points by value, then by position: the order the RFC handles them in.
  std::vector<std::pair<char32_t, uint32_t>> pending;
  PositionCounts smaller(input.size(), false);  // positions of the code points below n
  for (std::size_t p = 0; p < input.size(); ++p) {
    const char32_t c = input[p];
    if (c > 0x10FFFF) return std::nullopt;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      smaller.add(p, 1);
    } else {
      pending.emplace_back(c, static_cast<uint32_t>(p));
    }
  }
  std::sort(pending.begin(), pending.end());
  const auto basic = static_cast<uint32_t>(out.size());
  uint32_t handled = basic;
  if (basic > 0) out.push_back(kDelimiter);
  uint32_t n = kInitialN;
  uint32_t delta = 0;
  uint32_t bias = kInitialBias;
  const auto add_to_delta = [&delta](uint32_t amount) {
    if (amount > kMaxInt - delta) return false;
    delta += amount;
    return true;
  };
  for (std::size_t group = 0; group < pending.size();) {
    const char32_t m = pending[group].first;
    if (m - n > (kMaxInt - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    std::size_t from = 0;  // the scan of the input has counted the smaller code points before this
    std::size_t end = group;
    for (; end < pending.size() && pending[end].first == m; ++end) {
      const uint32_t p = pending[end].second;
      if (!add_to_delta(smaller.prefix(p) - smaller.prefix(from))) return std::nullopt;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        const uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
      from = p + 1;
    }
    if (!add_to_delta(smaller.prefix(input.size()) - smaller.prefix(from))) return std::nullopt;
    for (std::size_t j = group; j < end; ++j) smaller.add(pending[j].second, 1);
    if (!add_to_delta(1)) return std::nullopt;
    ++n;
    group = end;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
  // Each code point with the position it was inserted at; placed in the output at the end.
  std::vector<std::pair<char32_t, uint32_t>> inserted;
  const std::size_t last_delimiter = input.rfind(kDelimiter);
  std::size_t in = 0;
  if (last_delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < last_delimiter; ++i) {
      const auto c = static_cast<unsigned char>(input[i]);
      if (c >= 0x80) return std::nullopt;
      inserted.emplace_back(c, static_cast<uint32_t>(i));
    }
    in = last_delimiter + 1;
  }
  uint32_t n = kInitialN;
  uint32_t i = 0;
  uint32_t bias = kInitialBias;
  while (in < input.size()) {
    const uint32_t old_i = i;
    uint32_t w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const uint32_t digit = decode_digit(input[in++]);
      if (digit >= kBase) return std::nullopt;
      if (digit > (kMaxInt - i) / w) return std::nullopt;
      i += digit * w;
      const uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > kMaxInt / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    if (inserted.size() >= kMaxInt) return std::nullopt;
    const auto length = static_cast<uint32_t>(inserted.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMaxInt - n) return std::nullopt;
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    inserted.emplace_back(static_cast<char32_t>(n), i);
    ++i;
  }
  // Backwards, each code point takes the free slot its insertion position names: the ones
  // inserted later in front of it are exactly the slots already taken before that.
  std::u32string out(inserted.size(), U'\0');
  PositionCounts free_slots(inserted.size(), true);
  for (std::size_t k = inserted.size(); k-- > 0;) {
    const std::size_t slot = free_slots.find(inserted[k].second);
    out[slot] = inserted[k].first;
    free_slots.add(slot, -1);
  }
  return out;
}

}  // namespace quorin_project_detector::utils::unicode
