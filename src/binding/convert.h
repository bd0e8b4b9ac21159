/*
 * Gives the binding one path from a core function's result to a JavaScript value. result_to_js
 * picks its branch from the type at compile time and calls itself on what an optional, vector or
 * Result contains, until it reaches a record, which goes to wrap, or a plain value, which goes to
 * a to_js overload. Failures travel back as Result values, for throw_error to raise at the end.
 */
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
// A string literal would select this overload, because pointer to bool outranks a conversion to a
// string class; pass a std::string or std::string_view.
Result<napi_value> to_js(napi_env env, bool value);
Result<napi_value> to_js(napi_env env, const std::string& value);
Result<napi_value> to_js(napi_env env, std::string_view value);
Result<napi_value> to_js(napi_env env, uint32_t value);
Result<napi_value> to_js(napi_env env, uint16_t value);
Result<napi_value> to_js(napi_env env, const utils::JsonValue& value);

Result<napi_value> new_array(napi_env env, std::size_t length);
Result<napi_value> set_element(napi_env env, napi_value array, uint32_t index, napi_value element);

// These traits match the bare type only, so const and references must be stripped before asking,
// as result_to_js does with Value.
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_result = false;
template <class T>
inline constexpr bool is_result<Result<T>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

// A core function's result: a record becomes a new instance (linked to `parent`'s instance when
// there is one), an empty optional null, a vector an array, anything else a plain value.
template <class T>
Result<napi_value> result_to_js(napi_env env, T&& value, NativeBlockBase* parent) {
  using Value = std::remove_cvref_t<T>;
  if constexpr (Record<Value>) {
    // Only a non-const rvalue may be moved from. A data member read by a getter arrives as a const
    // reference, so it is copied and the receiver's record stays intact.
    if constexpr (std::is_rvalue_reference_v<T&&> && !std::is_const_v<std::remove_reference_t<T>>) {
      return wrap(env, std::move(value), parent);
    } else {
      Value copy = value;
      return wrap(env, std::move(copy), parent);
    }
  } else if constexpr (is_optional<Value>) {
    if (!value) return null_to_js(env);
    // Forwarding keeps the value category, so a record in a temporary optional is moved rather
    // than copied.
    return result_to_js(env, *std::forward<T>(value), parent);
  } else if constexpr (is_vector<Value>) {
    Result<napi_value> array = new_array(env, value.size());
    if (!array.ok()) return array;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Each element gets the same parent.
      Result<napi_value> element = result_to_js(env, std::move(value[i]), parent);
      if (!element.ok()) return element;
      Result<napi_value> stored = set_element(env, array.value(), static_cast<uint32_t>(i), element.value());
      if (!stored.ok()) return stored;
    }
    return array;
  } else if constexpr (is_result<Value>) {
    // A failed core call ends here with its own error; otherwise the content is converted by its
    // type.
    if (!value.ok()) return std::move(value.error());
    return result_to_js(env, value.take(), parent);
  } else {
    return to_js(env, value);
  }
}

}  // namespace quorin_project_detector::binding
