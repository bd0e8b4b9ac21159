#pragma once
// Handing native records to JavaScript and taking them back, with the class check.
#include <node_api.h>

#include <string>
#include <utility>

#include "binding/addon_error.h"
#include "binding/class_id.h"
#include "binding/instances.h"

namespace quorin_project_detector::binding {

// Creates a new, empty instance of the class (the constructor lets native code through) and
// wraps the block into it, registering it in the instance table. Takes ownership of `block`.
Result<napi_value> wrap_block(napi_env env, NativeBlockBase* block);

template <class T>
Result<napi_value> wrap(napi_env env, T&& object) {
  return wrap_block(env, new NativeBlock<T>(std::move(object)));
}

enum class RecoverForm { This, Argument, Link };

// napi_unwrap plus the class check; the block is only read once the instance table holds it.
Result<NativeBlockBase*> recover_block(napi_env env, napi_value value, ClassId id, RecoverForm form);

template <class T>
Result<T*> recover(napi_env env, napi_value value, RecoverForm form) {
  Result<NativeBlockBase*> block = recover_block(env, value, T::class_id, form);
  if (!block.ok()) return std::move(block.error());
  return &static_cast<NativeBlock<T>*>(block.value())->object;
}

Result<Link> link_from_argument(napi_env env, napi_value value, ClassId id);

template <class T>
Result<ParentLink<T>> link_argument(napi_env env, napi_value value) {
  Result<Link> link = link_from_argument(env, value, T::class_id);
  if (!link.ok()) return std::move(link.error());
  return ParentLink<T>(link.take());
}

}  // namespace quorin_project_detector::binding
