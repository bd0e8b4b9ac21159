#include "binding/wrap.h"

#include <cstdio>
#include <memory>

namespace quorin_project_detector::binding {
namespace {

std::string with_name(std::string_view prefix, std::string_view name, std::string_view suffix) {
  std::string text;
  text.reserve(prefix.size() + name.size() + suffix.size());
  text.append(prefix).append(name).append(suffix);
  return text;
}

void finalize_block(napi_env env, void* data, void* /*hint*/) {
  auto* block = static_cast<NativeBlockBase*>(data);
  AddonState* state = addon_state(env);
  if (state != nullptr) state->instances.erase(block);
  InstanceToken* token = block->token;
  napi_ref wrap_ref = block->wrap_ref;
  // Destroying the object releases the links it holds on its own parents.
  delete block;
  if (token != nullptr) {
    token->alive = false;
    token->wrap_ref = nullptr;
    release_share(token);
  }
  if (wrap_ref != nullptr) napi_delete_reference(env, wrap_ref);
}

}  // namespace

Result<napi_value> wrap_block(napi_env env, std::unique_ptr<NativeBlockBase> block, NativeBlockBase* parent) {
  const ClassInfo& names = class_info(block->class_id);
  AddonState* state = addon_state(env);
  napi_ref constructor_ref = state == nullptr ? nullptr : state->constructors[static_cast<std::size_t>(block->class_id)];
  if (constructor_ref == nullptr) {
    return AddonError{napi_invalid_arg, with_name("Failed to get constructor of class `", names.js, "` in `ToNapiValue`")};
  }
  napi_value constructor = nullptr;
  napi_status status = napi_get_reference_value(env, constructor_ref, &constructor);
  if (status != napi_ok || constructor == nullptr) {
    return AddonError{status == napi_ok ? napi_generic_failure : status,
                      with_name("Failed to get constructor reference of class `", names.native, "`")};
  }
  if (parent != nullptr) {
    Result<Link> link = Link::to(env, *parent);
    if (!link.ok()) return std::move(link.error());
    block->parent = link.take();
  }
  napi_value instance = nullptr;
  state->native_construction = true;
  status = napi_new_instance(env, constructor, 0, nullptr, &instance);
  state->native_construction = false;
  if (status != napi_ok) return AddonError{status, with_name("Failed to construct class `", names.native, "`")};

  // Room in the table first: once wrapped, the block belongs to the instance and nothing may fail.
  state->instances.reserve_one();
  // Leaves get no reference of their own: no link ever points at them, and the finalizer needs
  // none (Node.js then drops its internal one itself).
  napi_ref* wrap_ref = linkable(block->class_id) ? &block->wrap_ref : nullptr;
  status = napi_wrap(env, instance, block.get(), finalize_block, nullptr, wrap_ref);
  if (status != napi_ok) return AddonError{status, with_name("Failed to wrap native object of class `", names.native, "`")};
  state->instances.insert(block.release());
  return instance;
}

Result<NativeBlockBase*> recover_block(napi_env env, napi_value value, ClassId id, RecoverForm form) {
  const ClassInfo& names = class_info(id);
  auto failure = [&](napi_status status) {
    switch (form) {
      case RecoverForm::This:
        return AddonError{status, with_name("Failed to unwrap exclusive reference of `", names.js, "` type from napi value")};
      case RecoverForm::Argument:
        return AddonError{status, with_name("Failed to recover `", names.js, "` type from napi value")};
      case RecoverForm::Link:
        break;
    }
    return AddonError{status, with_name("Unwrap value [", names.native, "] from class Reference failed")};
  };
  void* data = nullptr;
  napi_status status = napi_unwrap(env, value, &data);
  if (status != napi_ok) return failure(status);
  // The class test reads the block only once the instance table says it is one of ours: an
  // object wrapped by another addon never has the address of a live block of this one.
  AddonState* state = addon_state(env);
  auto* block = static_cast<NativeBlockBase*>(data);
  if (block == nullptr || state == nullptr || !state->instances.contains(block) || block->class_id != id) {
    return failure(napi_invalid_arg);
  }
  return block;
}

Result<NativeBlockBase*> recover_parent_block(napi_env env, napi_value value, ClassId id) {
  Result<NativeBlockBase*> block = recover_block(env, value, id, RecoverForm::Link);
  if (!block.ok()) return block;
  // A live block without a wrap reference has no entry a link could use.
  if (block.value()->wrap_ref == nullptr) {
    char address[2 + 2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block.value())));
    return AddonError{napi_invalid_arg, with_name("Class for Type ", address, " not found")};
  }
  return block;
}

}  // namespace quorin_project_detector::binding
