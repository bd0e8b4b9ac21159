#pragma once
// Code-point positions of byte offsets in one text, shared by both ways of the element scan.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/unicode.h"

namespace quorin_project_detector::references {

// Counts in one pass when asked for offsets in document order: only the bytes since the
// previous offset are counted each time. Any order gives the same numbers.
class PositionCounter {
 public:
  explicit PositionCounter(std::string_view text) : text_(text) {}

  uint32_t at(std::size_t byte) {
    if (byte > text_.size()) byte = text_.size();
    if (byte >= byte_) {
      count_ += utils::count_code_points(text_.substr(byte_, byte - byte_));
    } else {
      count_ -= utils::count_code_points(text_.substr(byte, byte_ - byte));
    }
    byte_ = byte;
    return static_cast<uint32_t>(count_);  // the count is kept to its low 32 bits
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  uint64_t count_ = 0;
};

}  // namespace quorin_project_detector::references
