#pragma once
// Handing core records to JavaScript and taking them back, with the class check.
#include <node_api.h>

#include <memory>
#include <utility>

#include "binding/addon_error.h"
#include "binding/class_table.h"
#include "binding/instances.h"

namespace quorin_project_detector::binding {

// Creates a new, empty instance of the block's class (the constructor lets native code through)
// and wraps the block into it, registering it in the instance table. With a `parent`, the new
// instance first takes a link to the instance that owns it. Takes ownership of `block`.
Result<napi_value> wrap_block(napi_env env, std::unique_ptr<NativeBlockBase> block, NativeBlockBase* parent);

template <Record T>
Result<napi_value> wrap(napi_env env, T&& record, NativeBlockBase* parent) {
  return wrap_block(env, std::make_unique<NativeBlock<T>>(std::move(record)), parent);
}

enum class RecoverForm { This, Argument, Link };

// napi_unwrap plus the class check; the block is only read once the instance table holds it.
// The form picks the message: the receiver, an argument read in place, or a parent argument.
Result<NativeBlockBase*> recover_block(napi_env env, napi_value value, ClassId id, RecoverForm form);

// A parent argument: recovered as above (the Link form), and it must have the wrap reference
// that links count on.
Result<NativeBlockBase*> recover_parent_block(napi_env env, napi_value value, ClassId id);

template <Record T>
Result<NativeBlock<T>*> recover(napi_env env, napi_value value, RecoverForm form) {
  Result<NativeBlockBase*> block = recover_block(env, value, class_id_of<T>, form);
  if (!block.ok()) return std::move(block.error());
  return static_cast<NativeBlock<T>*>(block.value());
}

template <Record T>
Result<NativeBlock<T>*> recover_parent(napi_env env, napi_value value) {
  Result<NativeBlockBase*> block = recover_parent_block(env, value, class_id_of<T>);
  if (!block.ok()) return std::move(block.error());
  return static_cast<NativeBlock<T>*>(block.value());
}

}  // namespace quorin_project_detector::binding
