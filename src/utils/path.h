#pragma once
// Path rules on texts only: joining, lexical cleaning, components. Never touches the file system.
#include <string>
#include <string_view>

namespace quorin_project_detector::utils::path {

// `part` alone when it begins with "/"; otherwise `base`, one "/" unless `base` is empty or
// already ends with "/", then `part`.
std::string join(std::string_view base, std::string_view part);

// Lexical cleaning: "/a/./b/../c/" gives "/a/c", "a/../../b" gives "../b", "/.." gives "/",
// and "" gives ".".
std::string clean(std::string_view path);

// The last component of `path` ("" for an empty path or "/"), ignoring trailing "/".
std::string_view last_component(std::string_view path);

}  // namespace quorin_project_detector::utils::path
