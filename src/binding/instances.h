#pragma once
// Native blocks owned by JavaScript instances, the per-environment tables, and the counted
// links from a child record to its parent's instance.
#include <node_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "binding/addon_error.h"
#include "binding/class_id.h"

namespace quorin_project_detector::binding {

struct InstanceToken;

// Whether a link can ever point at instances of the class: only those need a wrap reference
// and a token. References and Uris never have children.
constexpr bool linkable(ClassId id) { return id != ClassId::ElementJsonFileReference && id != ClassId::Uri; }

// Heap block holding one native object; its address identifies the instance. The instance's
// bookkeeping lives here too, so the table only has to answer "is this one of ours".
struct NativeBlockBase {
  explicit NativeBlockBase(ClassId id) : class_id(id) {}
  NativeBlockBase(const NativeBlockBase&) = delete;
  NativeBlockBase& operator=(const NativeBlockBase&) = delete;
  virtual ~NativeBlockBase() = default;
  ClassId class_id;
  napi_ref wrap_ref = nullptr;     // count 0 while no link points at the instance; none for leaves
  InstanceToken* token = nullptr;  // made when the first link to the instance is taken
};

template <class T>
struct NativeBlock final : NativeBlockBase {
  explicit NativeBlock(T&& value) : NativeBlockBase(T::class_id), object(std::move(value)) {}
  T object;
};

// Shared record telling whether an instance is still alive; it outlives the block when links
// remain at teardown. The block holds one share until its finalizer runs, every link one more.
struct InstanceToken {
  napi_env env;
  napi_ref wrap_ref;
  uint32_t shares = 1;
  bool alive = true;
};

// The addresses of this environment's live blocks: open addressing with linear probing, so a
// lookup is a hash and (nearly always) one cache line, and an insert allocates nothing unless
// the table grows. An object wrapped by another addon never has the address of a live block of
// ours, so membership is what makes reading the block safe.
class InstanceTable {
 public:
  bool contains(const NativeBlockBase* block) const {
    if (slots_.empty()) return false;
    for (std::size_t i = home(block);; i = (i + 1) & mask_) {
      const NativeBlockBase* slot = slots_[i];
      if (slot == block) return true;
      if (slot == nullptr) return false;
    }
  }
  // Makes room for one more entry; the only step that allocates (and may throw).
  void reserve_one();
  // Needs a reserve_one() before it; never throws.
  void insert(const NativeBlockBase* block);
  void erase(const NativeBlockBase* block);
  std::size_t size() const { return size_; }

 private:
  std::size_t home(const NativeBlockBase* block) const {
    // Blocks made one after another sit close together, and calls tend to visit them in that
    // order, so the low address bits pick the slot directly and neighbours share cache lines.
    // Each window of the address space gets its slots permuted by a scrambled window number
    // (an XOR, which keeps that locality), so that windows do not pile onto the same slots.
    const uint64_t unit = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)) >> 4;
    const uint64_t window = unit >> (64 - shift_);
    return static_cast<std::size_t>((unit ^ ((window * 0x9E3779B97F4A7C15ull) >> shift_)) & mask_);
  }
  bool place(const NativeBlockBase* block);  // false when already present
  std::vector<const NativeBlockBase*> slots_;  // empty slots are null; size a power of two
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

// Per-environment state (Node-API instance data): one per JavaScript thread.
struct AddonState {
  std::array<napi_ref, class_count> constructors{};
  InstanceTable instances;
  bool native_construction = false;
  // A binding failure raised where no Result can carry it (copying a link inside model code);
  // the call frame throws it when the operation returns.
  std::optional<AddonError> pending_failure;
};

AddonState* addon_state(napi_env env);
void report_failure(napi_env env, AddonError error);

// Untyped core of ParentLink: one count on the parent's wrap reference and one token share.
class Link {
 public:
  Link() = default;
  // Adopts a count and a token share that the caller already took.
  Link(InstanceToken* token, const NativeBlockBase* block) : token_(token), block_(block) {}
  Link(const Link& other);
  Link& operator=(const Link& other);
  Link(Link&& other) noexcept { swap(other); }
  Link& operator=(Link&& other) noexcept {
    Link moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~Link() { release(); }

  const NativeBlockBase* block() const { return block_; }
  const InstanceToken* token() const { return token_; }

  // The parent's own JavaScript instance.
  Result<napi_value> to_js(napi_env env) const;

 private:
  void release();
  void swap(Link& other) noexcept {
    std::swap(token_, other.token_);
    std::swap(block_, other.block_);
  }
  InstanceToken* token_ = nullptr;
  const NativeBlockBase* block_ = nullptr;
};

// Drops one share of a token, freeing it with the last.
inline void release_share(InstanceToken* token) {
  if (--token->shares == 0) delete token;
}

// Counted link from a child record to its parent of type T. Copying takes one more count.
template <class T>
class ParentLink {
 public:
  ParentLink() = default;
  explicit ParentLink(Link link) : link_(std::move(link)) {}

  const T& get() const { return static_cast<const NativeBlock<T>*>(link_.block())->object; }
  const T* operator->() const { return &get(); }
  const Link& untyped() const { return link_; }

 private:
  Link link_;
};

}  // namespace quorin_project_detector::binding
