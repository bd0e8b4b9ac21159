#include "binding/instances.h"

namespace quorin_project_detector::binding {

AddonState* addon_state(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<AddonState*>(data);
}

Result<Link> Link::to(napi_env env, NativeBlockBase& parent) {
  if (parent.wrap_ref == nullptr) return AddonError{napi_invalid_arg, "Failed to ref napi reference"};
  // The token is made before the count is taken, so running out of memory leaves no count behind.
  if (parent.token == nullptr) parent.token = new InstanceToken{env, parent.wrap_ref};
  napi_status status = napi_reference_ref(env, parent.wrap_ref, nullptr);
  if (status != napi_ok) return AddonError{status, "Failed to ref napi reference"};
  ++parent.token->shares;
  return Link(parent.token);
}

void Link::release() {
  if (token_ == nullptr) return;
  // After the parent's finalizer has run its reference is gone; touch nothing then.
  if (token_->alive) napi_reference_unref(token_->env, token_->wrap_ref, nullptr);
  release_share(token_);
  token_ = nullptr;
}

Result<napi_value> Link::to_js(napi_env env) const {
  if (token_ == nullptr || !token_->alive) return AddonError{napi_generic_failure, "Failed to get reference value"};
  // Read through a count of its own, as a copy of the link would, released when read.
  napi_status status = napi_reference_ref(env, token_->wrap_ref, nullptr);
  if (status != napi_ok) return AddonError{status, "Failed to ref napi reference"};
  napi_value value = nullptr;
  status = napi_get_reference_value(env, token_->wrap_ref, &value);
  napi_reference_unref(env, token_->wrap_ref, nullptr);
  if (status != napi_ok || value == nullptr) {
    return AddonError{status == napi_ok ? napi_generic_failure : status, "Failed to get reference value"};
  }
  return value;
}

}  // namespace quorin_project_detector::binding
