#pragma once
// Conversions between JavaScript values and native values, and the throwing of failures.
#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "binding/addon_error.h"
#include "binding/instances.h"
#include "binding/wrap.h"
#include "utils/json_value.h"

namespace quorin_project_detector::binding {

// Throws `error` into JavaScript, or lets an already pending exception propagate.
void throw_error(napi_env env, AddonError error);

Result<std::string> text_from_js(napi_env env, napi_value value);
Result<uint32_t> uint32_from_js(napi_env env, napi_value value);

Result<napi_value> undefined_to_js(napi_env env);
Result<napi_value> null_to_js(napi_env env);
Result<napi_value> to_js(napi_env env, bool value);
Result<napi_value> to_js(napi_env env, const std::string& value);
Result<napi_value> to_js(napi_env env, std::string_view value);
Result<napi_value> to_js(napi_env env, uint32_t value);
Result<napi_value> to_js(napi_env env, uint16_t value);
Result<napi_value> to_js(napi_env env, const utils::JsonValue& value);

// A parent getter's result: the parent's own instance, reached through the link.
struct ParentInstance {
  const Link* link;
};
template <class T>
ParentInstance parent_instance(const ParentLink<T>& link) {
  return {&link.untyped()};
}
inline Result<napi_value> to_js(napi_env env, ParentInstance parent) { return parent.link->to_js(env); }

template <class T>
concept Record = requires { T::class_id; };

template <Record T>
Result<napi_value> to_js(napi_env env, T&& record) {
  return wrap(env, std::move(record));
}

template <Record T>
Result<napi_value> to_js(napi_env env, const T& record) {
  T copy = record;
  return wrap(env, std::move(copy));
}

template <class T>
Result<napi_value> to_js(napi_env env, std::optional<T>&& value);
template <class T>
Result<napi_value> to_js(napi_env env, std::vector<T>&& list);
template <class T>
Result<napi_value> to_js(napi_env env, Result<T>&& result);

Result<napi_value> new_array(napi_env env, std::size_t length);
Result<napi_value> set_element(napi_env env, napi_value array, uint32_t index, napi_value element);

template <class T>
Result<napi_value> to_js(napi_env env, std::optional<T>&& value) {
  if (!value) return null_to_js(env);
  return to_js(env, std::move(*value));
}

template <class T>
Result<napi_value> to_js(napi_env env, std::vector<T>&& list) {
  Result<napi_value> array = new_array(env, list.size());
  if (!array.ok()) return array;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Result<napi_value> element = to_js(env, std::move(list[i]));
    if (!element.ok()) return element;
    Result<napi_value> stored = set_element(env, array.value(), static_cast<uint32_t>(i), element.value());
    if (!stored.ok()) return stored;
  }
  return array;
}

template <class T>
Result<napi_value> to_js(napi_env env, Result<T>&& result) {
  if (!result.ok()) return std::move(result.error());
  return to_js(env, result.take());
}

}  // namespace quorin_project_detector::binding
