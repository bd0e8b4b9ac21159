#include "binding/instance_table.h"

namespace quorin_project_detector::binding {
namespace {
constexpr std::size_t first_capacity = 1024;
}  // namespace

void InstanceTable::reserve_one() {
  // At most half full keeps the probe runs short.
  if ((size_ + 1) * 2 <= slots_.size()) return;
  const std::size_t capacity = slots_.empty() ? first_capacity : slots_.size() * 2;
  std::vector<const void*> old(capacity, nullptr);
  old.swap(slots_);
  mask_ = capacity - 1;
  shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
  for (const void* block : old) {
    if (block != nullptr) place(block);
  }
}

bool InstanceTable::place(const void* block) {
  std::size_t i = home(block);
  while (slots_[i] != nullptr) {
    if (slots_[i] == block) return false;
    i = (i + 1) & mask_;
  }
  slots_[i] = block;
  return true;
}

void InstanceTable::insert(const void* block) {
  // Without room made by reserve_one(), refuse rather than overfill.
  if (slots_.empty() || (size_ + 1) * 2 > slots_.size()) return;
  if (place(block)) ++size_;
}

void InstanceTable::erase(const void* block) {
  if (slots_.empty()) return;
  std::size_t hole = home(block);
  while (slots_[hole] != block) {
    if (slots_[hole] == nullptr) return;
    hole = (hole + 1) & mask_;
  }
  // Backward shift: pull later entries of the run into the hole unless that would put one
  // before its home slot, so lookups need no tombstones.
  for (std::size_t next = (hole + 1) & mask_; slots_[next] != nullptr; next = (next + 1) & mask_) {
    const std::size_t want = home(slots_[next]);
    const bool stays = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
    if (stays) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = nullptr;
  --size_;
}

}  // namespace quorin_project_detector::binding
