#include "binding/instances.h"

namespace quorin_project_detector::binding {

AddonState* addon_state(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<AddonState*>(data);
}

void report_failure(napi_env env, AddonError error) {
  AddonState* state = addon_state(env);
  if (state != nullptr && !state->pending_failure) state->pending_failure = std::move(error);
}

namespace {
constexpr std::size_t first_capacity = 1024;
}  // namespace

void InstanceTable::reserve_one() {
  // At most half full keeps the probe runs short.
  if ((size_ + 1) * 2 <= slots_.size()) return;
  const std::size_t capacity = slots_.empty() ? first_capacity : slots_.size() * 2;
  std::vector<const NativeBlockBase*> old(capacity, nullptr);
  old.swap(slots_);
  mask_ = capacity - 1;
  shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
  for (const NativeBlockBase* block : old) {
    if (block != nullptr) place(block);
  }
}

bool InstanceTable::place(const NativeBlockBase* block) {
  std::size_t i = home(block);
  while (slots_[i] != nullptr) {
    if (slots_[i] == block) return false;
    i = (i + 1) & mask_;
  }
  slots_[i] = block;
  return true;
}

void InstanceTable::insert(const NativeBlockBase* block) {
  // Without room made by reserve_one(), refuse rather than overfill.
  if (slots_.empty() || (size_ + 1) * 2 > slots_.size()) return;
  if (place(block)) ++size_;
}

void InstanceTable::erase(const NativeBlockBase* block) {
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

Link::Link(const Link& other) : token_(other.token_), block_(other.block_) {
  if (token_ == nullptr) return;
  napi_status status = napi_reference_ref(token_->env, token_->wrap_ref, nullptr);
  if (status != napi_ok) {
    report_failure(token_->env, {status, "Failed to ref napi reference"});
    token_ = nullptr;
    block_ = nullptr;
    return;
  }
  ++token_->shares;
}

Link& Link::operator=(const Link& other) {
  if (this != &other) {
    Link copy(other);
    swap(copy);
  }
  return *this;
}

void Link::release() {
  if (token_ == nullptr) return;
  // After the parent's finalizer has run its reference is gone; touch nothing then.
  if (token_->alive) napi_reference_unref(token_->env, token_->wrap_ref, nullptr);
  release_share(token_);
  token_ = nullptr;
  block_ = nullptr;
}

Result<napi_value> Link::to_js(napi_env env) const {
  if (token_ == nullptr || !token_->alive) return AddonError{napi_generic_failure, "Failed to get reference value"};
  Link copy(*this);
  if (copy.token_ == nullptr) {
    AddonState* state = addon_state(env);
    AddonError error{napi_generic_failure, "Failed to ref napi reference"};
    if (state != nullptr && state->pending_failure) {
      error = std::move(*state->pending_failure);
      state->pending_failure.reset();
    }
    return error;
  }
  napi_value value = nullptr;
  napi_status status = napi_get_reference_value(env, copy.token_->wrap_ref, &value);
  if (status != napi_ok || value == nullptr) {
    return AddonError{status == napi_ok ? napi_generic_failure : status, "Failed to get reference value"};
  }
  return value;
}

}  // namespace quorin_project_detector::binding
