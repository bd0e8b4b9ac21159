#pragma once
// Native blocks owned by JavaScript instances, the per-environment tables, and the counted
// links from a child record to its parent's instance.
#include <node_api.h>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "binding/addon_error.h"
#include "binding/class_id.h"

namespace quorin_project_detector::binding {

// Heap block holding one native object; its address identifies the instance.
struct NativeBlockBase {
  explicit NativeBlockBase(ClassId id) : class_id(id) {}
  virtual ~NativeBlockBase() = default;
  ClassId class_id;
};

template <class T>
struct NativeBlock final : NativeBlockBase {
  explicit NativeBlock(T&& value) : NativeBlockBase(T::class_id), object(std::move(value)) {}
  T object;
};

// Shared record telling whether an instance is still alive. The instance table holds one
// share and every link to the instance one more.
struct InstanceToken {
  napi_env env;
  napi_ref wrap_ref;  // count 0 while no link points at the instance
  bool alive = true;
};

// Per-environment state (Node-API instance data): one per JavaScript thread.
struct AddonState {
  std::array<napi_ref, class_count> constructors{};
  std::unordered_map<const NativeBlockBase*, std::shared_ptr<InstanceToken>> instances;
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
  Link(std::shared_ptr<InstanceToken> token, const NativeBlockBase* block)
      : token_(std::move(token)), block_(block) {}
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
  const std::shared_ptr<InstanceToken>& token() const { return token_; }

  // The parent's own JavaScript instance.
  Result<napi_value> to_js(napi_env env) const;

 private:
  void release();
  void swap(Link& other) noexcept {
    std::swap(token_, other.token_);
    std::swap(block_, other.block_);
  }
  std::shared_ptr<InstanceToken> token_;
  const NativeBlockBase* block_ = nullptr;
};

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
