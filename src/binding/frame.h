#pragma once
// The frame of every exported method: fetch the arguments, convert them left to right, run the
// core function, convert its result or throw. A class lists its members as
// `static_method<&fn>("name")`, `method<&fn>("name")`, `getter<&fn>("name")` and
// `parent_of<T>("name")`. `fn` is a free function, a member function or a data member of the
// receiver's record; the types of its parameters say how each argument is taken:
//   std::string, std::string_view   a text argument
//   uint32_t                        an unsigned 32-bit number argument
//   std::shared_ptr<const T>        a T instance passed as a parent: its record, shared
//   const T& / T&                   a T instance passed as argument, read (or changed) in place
// and for `method`/`getter` the first parameter, `const T&`, is the receiver.
// A result is converted by its type (see result_to_js); `linked_to<I>` as the second template
// argument makes each record of the result a child of the instance passed as parameter I (the
// receiver is parameter 0 of a method), which the new instance then links to.
#include <node_api.h>

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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
};
template <class R, class C, class... P>
struct FunctionTraits<R (C::*)(P...) const> {
  using Return = R;
  using Params = std::tuple<const C&, P...>;
};
template <class M, class C>
  requires(!std::is_function_v<M>)
struct FunctionTraits<M C::*> {
  using Return = const M&;
  using Params = std::tuple<const C&>;
};

template <class P>
struct Argument;

template <>
struct Argument<std::string> {
  std::string value;
  std::string&& get() { return std::move(value); }
  NativeBlockBase* block() const { return nullptr; }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm) {
    Result<std::string> text = text_from_js(env, v);
    if (!text.ok()) return std::move(text.error());
    return Argument{text.take()};
  }
};

// The text lives in the frame for the length of the call.
template <>
struct Argument<std::string_view> {
  std::string value;
  std::string_view get() const { return value; }
  NativeBlockBase* block() const { return nullptr; }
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
  NativeBlockBase* block() const { return nullptr; }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm) {
    Result<uint32_t> number = uint32_from_js(env, v);
    if (!number.ok()) return std::move(number.error());
    return Argument{number.value()};
  }
};

// A parent passed as argument: the core function shares its record; results linked to this
// parameter link to its instance.
template <class T>
struct Argument<std::shared_ptr<const T>> {
  static_assert(NativeBlock<T>::shared, "a parent argument must be of a Parent class of the class table");
  NativeBlock<T>* parent;
  std::shared_ptr<const T> get() const { return parent->share(); }
  NativeBlockBase* block() const { return parent; }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm) {
    Result<NativeBlock<T>*> recovered = recover_parent<T>(env, v);
    if (!recovered.ok()) return std::move(recovered.error());
    return Argument{recovered.value()};
  }
};
template <class T>
struct Argument<const std::shared_ptr<const T>&> : Argument<std::shared_ptr<const T>> {
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm form) {
    auto base = Argument<std::shared_ptr<const T>>::from(env, v, form);
    if (!base.ok()) return std::move(base.error());
    return Argument{base.take()};
  }
};

template <class T>
struct Argument<T&> {
  NativeBlock<std::remove_const_t<T>>* instance;
  T& get() const { return instance->object(); }
  NativeBlockBase* block() const { return instance; }
  static Result<Argument> from(napi_env env, napi_value v, RecoverForm form) {
    auto recovered = recover<std::remove_const_t<T>>(env, v, form);
    if (!recovered.ok()) return std::move(recovered.error());
    return Argument{recovered.value()};
  }
};

// Runs `operation`, turning C++ exceptions (memory exhaustion, mostly) into a thrown
// JavaScript error so that none crosses into Node.js.
template <class Operation>
napi_value run_guarded(napi_env env, Operation&& operation) {
  try {
    Result<napi_value> result = operation();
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

// Results stand alone, or are children of the instance passed as parameter I.
struct unlinked {};
template <std::size_t I>
struct linked_to {
  static constexpr std::size_t parameter = I;
};

template <auto Fn, class Links, bool HasReceiver, std::size_t... I>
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
  // Left to right; the first failure stops the conversion.
  if (!(convert(std::integral_constant<std::size_t, I>{}) && ...)) return std::move(*failure);
  NativeBlockBase* parent = nullptr;
  if constexpr (!std::is_same_v<Links, unlinked>) {
    static_assert(Links::parameter < sizeof...(I), "linked_to names a parameter the function does not have");
    parent = std::get<Links::parameter>(arguments)->block();
  }
  using Return = typename Traits::Return;
  if constexpr (std::is_void_v<Return>) {
    std::invoke(Fn, std::get<I>(arguments)->get()...);
    return undefined_to_js(env);
  } else {
    return result_to_js(env, std::invoke(Fn, std::get<I>(arguments)->get()...), parent);
  }
}

template <auto Fn, class Links, bool HasReceiver>
napi_value callback(napi_env env, napi_callback_info info) {
  using Traits = FunctionTraits<decltype(Fn)>;
  constexpr std::size_t arity = std::tuple_size_v<typename Traits::Params>;
  constexpr std::size_t declared = HasReceiver ? arity - 1 : arity;
  napi_value argv[declared > 0 ? declared : 1] = {};
  std::size_t argc = declared;
  napi_value self = nullptr;
  napi_status status = napi_get_cb_info(env, info, &argc, argv, &self, nullptr);
  if (status != napi_ok) {
    throw_error(env, {status, "Failed to initialize napi function call."});
    return nullptr;
  }
  return run_guarded(env, [&] {
    return call_with<Fn, Links, HasReceiver>(env, self, argv, std::make_index_sequence<arity>{});
  });
}

// The parent's own instance, through the receiver's link.
template <Record T>
Result<napi_value> parent_instance(napi_env env, napi_value self) {
  Result<NativeBlock<T>*> receiver = recover<T>(env, self, RecoverForm::This);
  if (!receiver.ok()) return std::move(receiver.error());
  return receiver.value()->parent.to_js(env);
}

template <Record T>
napi_value parent_callback(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  std::size_t argc = 0;
  napi_status status = napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr);
  if (status != napi_ok) {
    throw_error(env, {status, "Failed to initialize napi function call."});
    return nullptr;
  }
  return run_guarded(env, [&] { return parent_instance<T>(env, self); });
}

struct PropertySpec {
  const char* name;
  napi_callback method = nullptr;
  napi_callback getter = nullptr;
  bool is_static = false;
};

template <auto Fn, class Links = unlinked>
constexpr PropertySpec static_method(const char* name) {
  return {name, &callback<Fn, Links, false>, nullptr, true};
}
template <auto Fn, class Links = unlinked>
constexpr PropertySpec method(const char* name) {
  return {name, &callback<Fn, Links, true>, nullptr, false};
}
template <auto Fn>
constexpr PropertySpec getter(const char* name) {
  return {name, nullptr, &callback<Fn, unlinked, true>, false};
}
// A method returning the instance of the receiver's parent, the very one it was made from.
template <Record T>
constexpr PropertySpec parent_of(const char* name) {
  return {name, &parent_callback<T>, nullptr, false};
}

}  // namespace quorin_project_detector::binding
