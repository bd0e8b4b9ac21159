#pragma once
// The addresses of one environment's live native blocks. Plain C++ (no Node-API), so that its
// fuzz target links it alone.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorin_project_detector::binding {

// Open addressing with linear probing, so a lookup is a hash and (nearly always) one cache
// line, and an insert allocates nothing unless the table grows. An object wrapped by another
// addon never has the address of a live block of ours, so membership is what makes reading the
// block safe.
class InstanceTable {
 public:
  bool contains(const void* block) const {
    if (slots_.empty()) return false;
    for (std::size_t i = home(block);; i = (i + 1) & mask_) {
      const void* slot = slots_[i];
      if (slot == block) return true;
      if (slot == nullptr) return false;
    }
  }
  // Makes room for one more entry; the only step that allocates (and may throw).
  void reserve_one();
  // Needs a reserve_one() before it; never throws.
  void insert(const void* block);
  void erase(const void* block);
  std::size_t size() const { return size_; }

 private:
  std::size_t home(const void* block) const {
    // Blocks made one after another sit close together, and calls tend to visit them in that
    // order, so the low address bits pick the slot directly and neighbours share cache lines.
    // Each window of the address space gets its slots permuted by a scrambled window number
    // (an XOR, which keeps that locality), so that windows do not pile onto the same slots.
    const uint64_t unit = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)) >> 4;
    const uint64_t window = unit >> (64 - shift_);
    return static_cast<std::size_t>((unit ^ ((window * 0x9E3779B97F4A7C15ull) >> shift_)) & mask_);
  }
  bool place(const void* block);  // false when already present
  std::vector<const void*> slots_;  // empty slots are null; size a power of two
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

}  // namespace quorin_project_detector::binding
