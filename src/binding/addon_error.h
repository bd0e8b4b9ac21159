#pragma once
// The failure of an operation at the JavaScript boundary, and the value-or-failure result that
// the binding layer passes around. Model code never produces these.
#include <node_api.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorin_project_detector::binding {

struct AddonError {
  napi_status status;
  std::string message;
};

// The `code` of a thrown error: the status's name, "Unknown" outside the known range.
std::string_view status_name(napi_status status);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(AddonError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  T&& take() { return std::move(std::get<0>(state_)); }
  AddonError& error() { return std::get<1>(state_); }

 private:
  std::variant<T, AddonError> state_;
};

}  // namespace quorin_project_detector::binding
