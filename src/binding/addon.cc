// The addon's entry point: defines the eleven classes and the QualifierType object on exports.
#include <node_api.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "binding/classes.h"
#include "binding/class_table.h"
#include "binding/convert.h"
#include "binding/instances.h"
#include "utils/qualifier/utils_impl.h"

namespace quorin_project_detector::binding {
namespace {

// Shared constructor of every class: only native code may construct instances.
napi_value construct(napi_env env, napi_callback_info info) {
  AddonState* state = addon_state(env);
  if (state == nullptr || !state->native_construction) {
    napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  }
  return nullptr;
}

void report_load_failure(napi_env env, napi_status status, std::string message) {
  throw_error(env, {status, std::move(message)});
}

void define_qualifier_type(napi_env env, napi_value exports) {
  napi_value object = nullptr;
  napi_status status = napi_create_object(env, &object);
  if (status != napi_ok) {
    report_load_failure(env, status, "Failed to create napi object");
    return;
  }
  // Each kind's name is also its value, in the order of the core's enumeration.
  for (std::size_t i = 0; i < utils::qualifier::qualifier_type_count; ++i) {
    const std::string name(utils::qualifier::qualifier_type_name(static_cast<utils::qualifier::QualifierType>(i)));
    napi_value value = nullptr;
    status = napi_create_string_utf8(env, name.data(), name.size(), &value);
    if (status == napi_ok) status = napi_set_named_property(env, object, name.c_str(), value);
    if (status != napi_ok) report_load_failure(env, status, "Failed to defined enum `QualifierType`");
  }
  status = napi_set_named_property(env, exports, "QualifierType", object);
  if (status != napi_ok) report_load_failure(env, status, "Failed to register export `QualifierType`");
}

void define_class(napi_env env, napi_value exports, AddonState& state, std::size_t index,
                  std::vector<PropertySpec> properties) {
  const std::string name(class_table[index].js);
  // Members in ascending byte order of their names, statics and instance members mixed.
  std::sort(properties.begin(), properties.end(),
            [](const PropertySpec& a, const PropertySpec& b) { return std::strcmp(a.name, b.name) < 0; });
  std::vector<napi_property_descriptor> statics;
  std::vector<napi_property_descriptor> members;
  for (const PropertySpec& property : properties) {
    napi_property_descriptor descriptor{};
    descriptor.utf8name = property.name;
    descriptor.method = property.method;
    descriptor.getter = property.getter;
    descriptor.attributes = property.is_static
                                ? napi_static
                                : static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
    (property.is_static ? statics : members).push_back(descriptor);
  }
  const std::string failure = "Failed to register class `" + name + "`";
  napi_value constructor = nullptr;
  napi_status status = napi_define_class(env, name.data(), name.size(), construct, nullptr, statics.size(),
                                         statics.data(), &constructor);
  // Instance members go on the prototype as plain functions: methods that napi_define_class
  // defines carry an engine receiver check, which would answer a wrong `this` with its own
  // TypeError before the method could report which class it expected.
  napi_value prototype = nullptr;
  if (status == napi_ok) status = napi_get_named_property(env, constructor, "prototype", &prototype);
  if (status == napi_ok) status = napi_define_properties(env, prototype, members.size(), members.data());
  if (status != napi_ok) {
    report_load_failure(env, status, failure);
    return;
  }
  napi_ref reference = nullptr;
  if (napi_create_reference(env, constructor, 1, &reference) == napi_ok) {
    state.constructors[index] = reference;
  }
  status = napi_set_named_property(env, exports, name.c_str(), constructor);
  if (status != napi_ok) report_load_failure(env, status, failure);
}

void delete_state(napi_env /*env*/, void* data, void* /*hint*/) { delete static_cast<AddonState*>(data); }

}  // namespace

napi_value register_module(napi_env env, napi_value exports) {
  auto* state = new AddonState();
  if (napi_set_instance_data(env, state, delete_state, nullptr) != napi_ok) {
    delete state;
    napi_throw_error(env, "GenericFailure", "Failed to set up the addon's per-thread state");
    return exports;
  }
  define_qualifier_type(env, exports);
  for (std::size_t index = 0; index < class_count; ++index) {
    define_class(env, exports, *state, index, member_lists[index]());
  }
  return exports;
}

}  // namespace quorin_project_detector::binding

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return quorin_project_detector::binding::register_module(env, exports);
}

extern "C" __attribute__((visibility("default"))) int32_t node_api_module_get_api_version_v1() { return NAPI_VERSION; }
