#pragma once
// The frame of every exported method: fetch the arguments, convert them left to right, run the
// plain C++ function, convert its result or throw. A class lists its members as
// `static_method<&fn>("name")`, `method<&fn>("name")` and `getter<&fn>("name")`; the
// parameter types of `fn` say how each argument is taken:
//   std::string        a text argument
//   uint32_t           an unsigned 32-bit number argument
//   ParentLink<T>      a counted link to a T instance passed as argument
//   const T& / T&      a T instance passed as argument, read (or changed) in place
// and for `method`/`getter` the first parameter, `const T&`, is the receiver.
#include <node_api.h>

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/addon_error.h"
#include "binding/convert.h"
#include "binding/instances.h"
#include "binding/wrap.h"

namespace quorin_project_detector::binding {

template <class F>
struct FunctionTraits;
template <class R, class... P>
struct FunctionTraits<R (*)(P...)> {
  using Return = R;
  using Params = std::tuple<P...>;
  static constexpr std::size_t arity = sizeof...(P);
};

template <class P>
struct Argument;

template <>
struct Argument<std::string> {
  std::string value;
  std::string&& get() { return std::move(value); }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm) {
    Result<std::string> text = text_from_js(env, v);
    if (!text.ok()) return std::move(text.error());
    return Argument{text.take()};
  }
};

template <>
struct Argument<uint32_t> {
  uint32_t value;
  uint32_t get() const { return value; }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm) {
    Result<uint32_t> number = uint32_from_js(env, v);
    if (!number.ok()) return std::move(number.error());
    return Argument{number.value()};
  }
};

template <class T>
struct Argument<ParentLink<T>> {
  ParentLink<T> value;
  ParentLink<T>&& get() { return std::move(value); }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm) {
    Result<ParentLink<T>> link = link_argument<T>(env, v);
    if (!link.ok()) return std::move(link.error());
    return Argument{link.take()};
  }
};

template <class T>
struct Argument<const T&> {
  const T* value;
  const T& get() const { return *value; }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm form) {
    Result<T*> object = recover<T>(env, v, form);
    if (!object.ok()) return std::move(object.error());
    return Argument{object.value()};
  }
};

template <class T>
struct Argument<T&> {
  T* value;
  T& get() const { return *value; }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm form) {
    Result<T*> object = recover<T>(env, v, form);
    if (!object.ok()) return std::move(object.error());
    return Argument{object.value()};
  }
};

// Runs `operation`, turning C++ exceptions (memory exhaustion, mostly) into a thrown
// JavaScript error so that none crosses into Node.js.
template <class Operation>
napi_value run_guarded(napi_env env, Operation&& operation) {
  try {
    Result<napi_value> result = operation();
    AddonState* state = addon_state(env);
    if (state != nullptr && state->pending_failure) {
      AddonError failure = std::move(*state->pending_failure);
      state->pending_failure.reset();
      throw_error(env, std::move(failure));
      return nullptr;
    }
    if (!result.ok()) {
      throw_error(env, std::move(result.error()));
      return nullptr;
    }
    return result.value();
  } catch (const std::bad_alloc&) {
    throw_error(env, {napi_generic_failure, "Out of memory in native operation"});
  } catch (const std::exception& e) {
    throw_error(env, {napi_generic_failure, std::string("Native operation failed: ") + e.what()});
  } catch (...) {
    throw_error(env, {napi_generic_failure, "Native operation failed"});
  }
  return nullptr;
}

template <auto Fn, bool HasReceiver, std::size_t... I>
Result<napi_value> call_with(napi_env env, napi_value self, napi_value* argv, std::index_sequence<I...>) {
  using Traits = FunctionTraits<decltype(Fn)>;
  using Params = typename Traits::Params;
  std::tuple<std::optional<Argument<std::tuple_element_t<I, Params>>>...> arguments;
  std::optional<AddonError> failure;
  auto convert = [&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    using Param = std::tuple_element_t<i, Params>;
    const bool receiver = HasReceiver && i == 0;
    napi_value value = receiver ? self : argv[HasReceiver ? i - 1 : i];
    auto converted = Argument<Param>::from(env, value, receiver ? RecoverForm::This : RecoverForm::Argument);
    if (!converted.ok()) {
      failure = std::move(converted.error());
      return false;
    }
    std::get<i>(arguments).emplace(converted.take());
    return true;
  };
  // Left to right; the first failure stops the conversion, and what was taken is released.
  if (!(convert(std::integral_constant<std::size_t, I>{}) && ...)) return std::move(*failure);
  using Return = typename Traits::Return;
  if constexpr (std::is_void_v<Return>) {
    Fn(std::get<I>(arguments)->get()...);
    return undefined_to_js(env);
  } else {
    return to_js(env, Fn(std::get<I>(arguments)->get()...));
  }
}

template <auto Fn, bool HasReceiver>
napi_value callback(napi_env env, napi_callback_info info) {
  using Traits = FunctionTraits<decltype(Fn)>;
  constexpr std::size_t declared = HasReceiver ? Traits::arity - 1 : Traits::arity;
  napi_value argv[declared > 0 ? declared : 1] = {};
  std::size_t argc = declared;
  napi_value self = nullptr;
  napi_status status = napi_get_cb_info(env, info, &argc, argv, &self, nullptr);
  if (status != napi_ok) {
    throw_error(env, {status, "Failed to initialize napi function call."});
    return nullptr;
  }
  return run_guarded(env, [&] {
    return call_with<Fn, HasReceiver>(env, self, argv, std::make_index_sequence<Traits::arity>{});
  });
}

struct PropertySpec {
  const char* name;
  napi_callback method = nullptr;
  napi_callback getter = nullptr;
  bool is_static = false;
};

template <auto Fn>
constexpr PropertySpec static_method(const char* name) {
  return {name, &callback<Fn, false>, nullptr, true};
}
template <auto Fn>
constexpr PropertySpec method(const char* name) {
  return {name, &callback<Fn, true>, nullptr, false};
}
template <auto Fn>
constexpr PropertySpec getter(const char* name) {
  return {name, nullptr, &callback<Fn, true>, false};
}

struct ClassSpec {
  ClassId id;
  std::vector<PropertySpec> properties;
};

}  // namespace quorin_project_detector::binding
