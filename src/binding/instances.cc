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

Link::Link(const Link& other) : token_(other.token_), block_(other.block_) {
  if (token_ == nullptr) return;
  napi_status status = napi_reference_ref(token_->env, token_->wrap_ref, nullptr);
  if (status != napi_ok) {
    report_failure(token_->env, {status, "Failed to ref napi reference"});
    token_.reset();
    block_ = nullptr;
  }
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
  token_.reset();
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
