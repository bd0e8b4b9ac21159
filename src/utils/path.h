#pragma once
// Path rules on texts only: joining, lexical cleaning, components. Never touches the file system.
#include <string>
#include <string_view>
#include <type_traits>

namespace quorin_project_detector::utils::path {

// `part` alone when it begins with "/"; otherwise `base`, one "/" unless `base` is empty or
// already ends with "/", then `part`.
std::string join(std::string_view base, std::string_view part);

// Lexical cleaning: "/a/./b/../c/" gives "/a/c", "a/../../b" gives "../b", "/.." gives "/",
// and "" gives ".".
std::string clean(std::string_view path);

// Calls `visit` with each component of `path`, in order: the texts between "/" separators, the
// empty ones (from "//" or a leading or trailing "/") left out. "." and ".." are passed on. A
// `visit` that returns bool stops the walk by returning false.
template <class Visit>
void for_each_component(std::string_view path, Visit&& visit) {
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) {
      const std::string_view component = path.substr(start, slash - start);
      if constexpr (std::is_same_v<decltype(visit(component)), bool>) {
        if (!visit(component)) return;
      } else {
        visit(component);
      }
    }
    start = slash + 1;
  }
}

// The last component of `path` ("" for an empty path or "/"), ignoring trailing "/".
std::string_view last_component(std::string_view path);

}  // namespace quorin_project_detector::utils::path
