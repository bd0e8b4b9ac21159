#pragma once
// Native blocks owned by JavaScript instances, the per-environment state, and the counted links
// from an instance to its parent's instance. Core records share their parents' records
// (std::shared_ptr); what keeps a parent's JavaScript instance alive, so that a getter returns
// that very instance, is a link kept here beside the record.
#include <node_api.h>

#include <array>
#include <memory>
#include <type_traits>
#include <utility>

#include "binding/addon_error.h"
#include "binding/class_table.h"
#include "binding/instance_table.h"

namespace quorin_project_detector::binding {

struct NativeBlockBase;

// Shared record telling whether an instance is still alive; it outlives the block when links
// remain at teardown. The block holds one share until its finalizer runs, every link one more.
struct InstanceToken {
  napi_env env;
  napi_ref wrap_ref;
  uint32_t shares = 1;
  bool alive = true;
};

// Drops one share of a token, freeing it with the last.
inline void release_share(InstanceToken* token) {
  if (--token->shares == 0) delete token;
}

// One count on a parent instance's wrap reference and one share of its token. Move-only: every
// new link is taken with `to`, which reports its failure as a value.
class Link {
 public:
  Link() = default;
  Link(Link&& other) noexcept : token_(std::exchange(other.token_, nullptr)) {}
  Link& operator=(Link&& other) noexcept {
    Link moved(std::move(other));
    std::swap(token_, moved.token_);
    return *this;
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { release(); }

  // A new link to the instance that owns `parent`, which must be linkable (have a wrap reference).
  static Result<Link> to(napi_env env, NativeBlockBase& parent);

  // The parent's own JavaScript instance.
  Result<napi_value> to_js(napi_env env) const;

 private:
  explicit Link(InstanceToken* token) : token_(token) {}
  void release();
  InstanceToken* token_ = nullptr;
};

// Heap block holding one native record; its address identifies the instance. The instance's
// bookkeeping lives here too, so the table only has to answer "is this one of ours".
struct NativeBlockBase {
  explicit NativeBlockBase(ClassId id) : class_id(id) {}
  NativeBlockBase(const NativeBlockBase&) = delete;
  NativeBlockBase& operator=(const NativeBlockBase&) = delete;
  virtual ~NativeBlockBase() = default;
  ClassId class_id;
  napi_ref wrap_ref = nullptr;     // count 0 while no link points at the instance; none for leaves
  InstanceToken* token = nullptr;  // made when the first link to the instance is taken
  Link parent;                     // to the parent's instance; empty for roots and plain values
};

// A parent's record is held in shared ownership, so that its children's records can share it;
// a leaf's record is held in place (one allocation per instance).
template <class T>
struct NativeBlock final : NativeBlockBase {
  static constexpr bool shared = linkable(class_id_of<T>);
  using Storage = std::conditional_t<shared, std::shared_ptr<T>, T>;

  explicit NativeBlock(T&& value) : NativeBlockBase(class_id_of<T>), storage(store(std::move(value))) {}

  T& object() {
    if constexpr (shared) {
      return *storage;
    } else {
      return storage;
    }
  }
  std::shared_ptr<const T> share() const
    requires shared
  {
    return storage;
  }

  Storage storage;

 private:
  static Storage store(T&& value) {
    if constexpr (shared) {
      return std::make_shared<T>(std::move(value));
    } else {
      return std::move(value);
    }
  }
};

// Per-environment state (Node-API instance data): one per JavaScript thread.
struct AddonState {
  std::array<napi_ref, class_count> constructors{};
  InstanceTable instances;
  bool native_construction = false;
};

AddonState* addon_state(napi_env env);

}  // namespace quorin_project_detector::binding
