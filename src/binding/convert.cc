/*
 * Moves values across the Node-API border in both directions and reports what fails. The
 * conversions hand back a Result that holds either the value or an AddonError with the Node-API
 * status and a message; they leave the throwing to their caller. A rejected argument is described
 * in that message, and exceptions raised while describing it are cleared, so that the conversion
 * error is the one left to report. throw_error is the last step: it turns an AddonError into a
 * JavaScript exception unless one is already pending.
 */
#include "binding/convert.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "utils/number_text.h"

namespace quorin_project_detector::binding {
namespace {

// Indexed by the numeric value of napi_status, so the order must follow that enum:
// napi_object_expected is 2 and yields "ObjectExpected". An entry inserted in the middle would
// give later statuses the wrong name.
constexpr std::array<std::string_view, 23> status_names = {
    "Ok",          "InvalidArg",          "ObjectExpected",        "StringExpected",
    "NameExpected", "FunctionExpected",   "NumberExpected",        "BooleanExpected",
    "ArrayExpected", "GenericFailure",    "PendingException",      "Cancelled",
    "EscapeCalledTwice", "HandleScopeMismatch", "CallbackScopeMismatch", "QueueFull",
    "Closing",     "BigintExpected",      "DateExpected",          "ArrayBufferExpected",
    "DetachableArraybufferExpected", "WouldDeadlock", "NoExternalBuffersAllowed"};

// Drops an exception that describing a value raised; true when there was one.
bool clear_pending_exception(napi_env env) {
  bool pending = false;
  // A failed query counts as nothing pending.
  if (napi_is_exception_pending(env, &pending) != napi_ok || !pending) return false;
  napi_value ignored = nullptr;
  napi_get_and_clear_last_exception(env, &ignored);
  return true;
}

// A function's own name, for error messages; "" when it has none. Reading "name" may run a
// getter the caller planted; whatever that throws is dropped, so describing still cannot throw.
std::string function_name(napi_env env, napi_value function) {
  napi_value name = nullptr;
  napi_valuetype type = napi_undefined;
  // The type is checked because "name" can be redefined to hold something other than a string.
  const bool read = napi_get_named_property(env, function, "name", &name) == napi_ok &&
                    napi_typeof(env, name, &type) == napi_ok && type == napi_string;
  // Clearing stands first in the condition so that it runs whether or not the read succeeded; with
  // the operands swapped, a throwing getter would leave its exception pending.
  if (clear_pending_exception(env) || !read) return {};
  // Room for 63 bytes and the terminating zero. A longer name is cut, and length then counts only
  // the bytes copied.
  char buffer[64];
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, name, buffer, sizeof buffer, &length) != napi_ok) return {};
  return std::string(buffer, length);
}

// An object's first own enumerable keys, "{a, b, c, ...}": enough to tell which object it was.
// Listing keys runs no getters, only a proxy's trap; whatever that throws is dropped.
std::string object_keys(napi_env env, napi_value object) {
  constexpr uint32_t shown = 3;
  napi_value keys = nullptr;
  uint32_t count = 0;
  // The loop below reads each key as text, so symbols are skipped and numeric keys are asked for
  // as strings: the key 1 arrives as "1".
  const bool listed =
      napi_get_all_property_names(env, object, napi_key_own_only,
                                  static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                                  napi_key_numbers_to_strings, &keys) == napi_ok &&
      napi_get_array_length(env, keys, &count) == napi_ok;
  if (clear_pending_exception(env) || !listed) return "{...}";
  std::string text = "{";
  for (uint32_t i = 0; i < count && i < shown; ++i) {
    napi_value key = nullptr;
    char buffer[40];
    std::size_t length = 0;
    // A key that cannot be read ends the list early; the keys already added are kept.
    if (napi_get_element(env, keys, i, &key) != napi_ok ||
        napi_get_value_string_utf8(env, key, buffer, sizeof buffer, &length) != napi_ok) {
      clear_pending_exception(env);
      break;
    }
    if (i > 0) text += ", ";
    text.append(buffer, length);
  }
  // count is the full number of keys, not the number printed: keys a, b, c, d give "{a, b, c,
  // ...}", while three keys get no dots and an empty object gives "{}".
  if (count > shown) text += ", ...";
  return text + "}";
}

// A short description of a received value for error messages. It runs no toString and, but for
// a function's name, no getters.
std::string describe(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "an unreadable value";
  switch (type) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: {
      bool b = false;
      napi_get_value_bool(env, value, &b);
      return b ? "boolean true" : "boolean false";
    }
    case napi_number: {
      double d = 0;
      napi_get_value_double(env, value, &d);
      // Written as a script would see it: NaN and Infinity by name, others in their shortest form.
      if (std::isnan(d)) return "number NaN";
      if (std::isinf(d)) return d < 0 ? "number -Infinity" : "number Infinity";
      return "number " + utils::number_to_js_string(d);
    }
    case napi_string: return "string";
    case napi_symbol: return "symbol";
    case napi_bigint: return "bigint";
    case napi_external: return "external";
    case napi_function: {
      const std::string name = function_name(env, value);
      return name.empty() ? "anonymous function" : "function " + name;
    }
    case napi_object: {
      // napi_typeof reports arrays as napi_object too, so they are told apart here and described
      // by length instead of keys.
      bool is_array = false;
      napi_is_array(env, value, &is_array);
      if (is_array) {
        uint32_t length = 0;
        napi_get_array_length(env, value, &length);
        return "array of length " + std::to_string(length);
      }
      return "object " + object_keys(env, value);
    }
  }
  // Reached only for a type the switch does not list.
  return "value";
}

// `value` by reference: it is read only after the Node-API call in the same argument list filled it.
Result<napi_value> checked(napi_status status, const napi_value& value, const char* message) {
  if (status != napi_ok) return AddonError{status, message};
  return value;
}

}  // namespace

// A status outside the table gives "Unknown"; a negative one is covered too, since the cast makes
// it a huge index.
std::string_view status_name(napi_status status) {
  auto index = static_cast<std::size_t>(status);
  return index < status_names.size() ? status_names[index] : "Unknown";
}

void throw_error(napi_env env, AddonError error) {
  // This status means an exception is already waiting. It is left in place to surface when the
  // callback returns, and the message in error is dropped.
  if (error.status == napi_pending_exception) return;
  bool pending = false;
  // An exception can be pending under another status as well. It takes precedence over error: it
  // is taken out and thrown again unchanged, so the script sees the original cause.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
    return;
  }
  std::string_view name = status_name(error.status);
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value object = nullptr;
  // The status name becomes the error's code property, so a script can test for "StringExpected"
  // without parsing the message.
  if (napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok ||
      napi_create_string_utf8(env, error.message.data(), error.message.size(), &message) != napi_ok ||
      napi_create_error(env, code, message, &object) != napi_ok) {
    // Fallback for when the error object could not be built. This call takes zero-terminated
    // strings, which a string_view does not promise, hence the std::string made from name.
    napi_throw_error(env, std::string(name).c_str(), error.message.c_str());
    return;
  }
  napi_throw(env, object);
}

// Asks for the length first, then copies. Lengths are in UTF-8 bytes: "é" reports 2, gets a 3-byte
// buffer and ends as a 2-byte string.
Result<std::string> text_from_js(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status == napi_ok) {
    // The extra byte is for the terminating zero that Node-API writes within the given size;
    // without it the end of the text would be cut off. The resize below removes it again.
    std::string text(length + 1, '\0');
    status = napi_get_value_string_utf8(env, value, text.data(), text.size(), &length);
    if (status == napi_ok) {
      text.resize(length);
      return text;
    }
  }
  // Serves both calls above, as status holds whichever one failed. Nothing is coerced: the number
  // 5 is refused and appears in the message as "number 5".
  return AddonError{status, "Failed to convert the received " + describe(env, value) + " into text: a string is expected"};
}

Result<uint32_t> uint32_from_js(napi_env env, napi_value value) {
  uint32_t number = 0;
  // Text is not parsed as a number: "5" fails here and is described as "string".
  napi_status status = napi_get_value_uint32(env, value, &number);
  if (status != napi_ok) {
    return AddonError{status, "Failed to convert the received " + describe(env, value) +
                                  " into an unsigned 32-bit number (u32): a number is expected"};
  }
  return number;
}

Result<napi_value> undefined_to_js(napi_env env) {
  napi_value value = nullptr;
  return checked(napi_get_undefined(env, &value), value, "Failed to create napi undefined value");
}

Result<napi_value> null_to_js(napi_env env) {
  napi_value value = nullptr;
  return checked(napi_get_null(env, &value), value, "Failed to convert an absent value into napi null");
}

Result<napi_value> to_js(napi_env env, bool b) {
  napi_value value = nullptr;
  return checked(napi_get_boolean(env, b, &value), value, "Failed to convert a bool into a napi boolean");
}

Result<napi_value> to_js(napi_env env, const std::string& text) { return to_js(env, std::string_view(text)); }

// A text that lives in a record (a range of a shared text) goes out without a copy of its own.
Result<napi_value> to_js(napi_env env, std::string_view text) {
  napi_value value = nullptr;
  // The size is passed explicitly, so the view needs no terminating zero and a zero byte inside
  // the text does not end it.
  return checked(napi_create_string_utf8(env, text.data(), text.size(), &value), value,
                 "Failed to convert a String into a napi string");
}

Result<napi_value> to_js(napi_env env, uint32_t number) {
  napi_value value = nullptr;
  return checked(napi_create_uint32(env, number, &value), value, "Failed to convert a u32 into a napi number");
}

Result<napi_value> to_js(napi_env env, uint16_t number) {
  napi_value value = nullptr;
  return checked(napi_create_uint32(env, number, &value), value, "Failed to convert a u16 into a napi number");
}

Result<napi_value> new_array(napi_env env, std::size_t length) {
  napi_value value = nullptr;
  return checked(napi_create_array_with_length(env, length, &value), value, "Failed to create napi Array");
}

// On success this hands back the array it was given, not the element.
Result<napi_value> set_element(napi_env env, napi_value array, uint32_t index, napi_value element) {
  napi_status status = napi_set_element(env, array, index, element);
  if (status != napi_ok) return AddonError{status, "Failed to set element with index `" + std::to_string(index) + "`"};
  return array;
}

namespace {

// Deep enough for any document the readers accept, shallow enough for a worker's stack.
constexpr int max_conversion_depth = 2000;

// Recurses into arrays and objects, converting each child before storing it in its container. The
// first failure abandons the whole tree.
Result<napi_value> json_to_js(napi_env env, const utils::JsonValue& tree, int depth) {
  using Kind = utils::JsonValue::Kind;
  // The root has depth 0, so a value at depth 2000 still converts and one at 2001 is refused,
  // which bounds the recursion.
  if (depth > max_conversion_depth) {
    return AddonError{napi_generic_failure, "Failed to convert a JSON value nested more than " +
                                                std::to_string(max_conversion_depth) + " levels deep"};
  }
  napi_value value = nullptr;
  switch (tree.kind) {
    case Kind::Null:
      return checked(napi_get_null(env, &value), value, "Failed to create napi null value");
    case Kind::Boolean:
      return to_js(env, tree.boolean);
    case Kind::NegativeInteger:
      return checked(napi_create_int64(env, tree.negative_integer, &value), value, "Failed to create napi number");
    case Kind::UnsignedInteger:
      // The limit is the largest value napi_create_int64 can take: 9223372036854775807 goes out as
      // a number, 9223372036854775808 as decimal text. A script can therefore meet either type for
      // an unsigned integer.
      if (tree.unsigned_integer <= static_cast<uint64_t>(INT64_MAX)) {
        return checked(napi_create_int64(env, static_cast<int64_t>(tree.unsigned_integer), &value), value,
                       "Failed to create napi number");
      }
      return to_js(env, std::to_string(tree.unsigned_integer));
    case Kind::Float:
      return checked(napi_create_double(env, tree.number, &value), value, "Failed to create napi number");
    case Kind::Text:
      return to_js(env, tree.text);
    case Kind::Array: {
      Result<napi_value> array = new_array(env, tree.items.size());
      if (!array.ok()) return array;
      for (std::size_t i = 0; i < tree.items.size(); ++i) {
        Result<napi_value> element = json_to_js(env, tree.items[i], depth + 1);
        if (!element.ok()) return element;
        Result<napi_value> stored = set_element(env, array.value(), static_cast<uint32_t>(i), element.value());
        if (!stored.ok()) return stored;
      }
      return array;
    }
    case Kind::Object: {
      napi_value object = nullptr;
      if (napi_status status = napi_create_object(env, &object); status != napi_ok) {
        return AddonError{status, "Failed to create napi Object"};
      }
      for (const auto& [key, member] : tree.members) {
        Result<napi_value> converted = json_to_js(env, member, depth + 1);
        if (!converted.ok()) return converted;
        napi_value name = nullptr;
        if (napi_status status = napi_create_string_utf8(env, key.data(), key.size(), &name); status != napi_ok) {
          return AddonError{status, "Failed to create property key with `" + key + "`"};
        }
        // Defined as an own data property, as JSON.parse does: a member named "__proto__"
        // stays a member instead of replacing the object's prototype.
        napi_property_descriptor property{};
        property.name = name;
        property.value = converted.value();
        // The same attributes a plain assignment gives. With none set, the property would be
        // read-only, hidden from enumeration and impossible to redefine or delete.
        property.attributes = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
        if (napi_status status = napi_define_properties(env, object, 1, &property); status != napi_ok) {
          return AddonError{status, "Failed to set property with field `" + key + "`"};
        }
      }
      return object;
    }
  }
  // Each case above returns, so this is reached only if kind holds a value outside those listed.
  return AddonError{napi_generic_failure, "Failed to convert a JSON value"};
}

}  // namespace

Result<napi_value> to_js(napi_env env, const utils::JsonValue& tree) { return json_to_js(env, tree, 0); }

}  // namespace quorin_project_detector::binding
