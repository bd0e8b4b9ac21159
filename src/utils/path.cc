/*
 * Joins, cleans and takes apart paths as plain text. Cleaning uses a stack of components, filled
 * by the component walk from the header, so that ".." can cancel the name before it.
 */
#include "utils/path.h"

#include <vector>

namespace quorin_project_detector::utils::path {

std::string join(std::string_view base, std::string_view part) {
  if (!part.empty() && part.front() == '/') return std::string(part);
  std::string out;
  out.reserve(base.size() + 1 + part.size());
  out.append(base);
  if (!base.empty() && base.back() != '/') out.push_back('/');
  out.append(part);
  return out;
}

std::string clean(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  // Holds views into `path`, so no component is copied until the output is built.
  std::vector<std::string_view> kept;
  for_each_component(path, [&](std::string_view component) {
    if (component == ".") return;
    if (component == "..") {
      // A kept ".." can't be cancelled by another: "../.." stays whole, while "a/b/.." drops "b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (kept.empty() && rooted) {
        // ".." at the root stays at the root.
      } else {
        kept.push_back(component);
      }
      return;
    }
    kept.push_back(component);
  });
  std::string out;
  if (rooted) out.push_back('/');
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(kept[k]);
  }
  if (out.empty()) out.push_back('.');  // not `= "."`: GCC 12 warns falsely (-Wrestrict)
  return out;
}

// The result is a view into the caller's text and lives only as long as that text.
std::string_view last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace quorin_project_detector::utils::path
