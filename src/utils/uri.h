#pragma once
// Uri: a parsed absolute URL plus the local file-system path that it denotes.
#include <string>
#include <string_view>

#include "utils/url.h"

namespace quorin_project_detector::utils::uri {

struct Uri {
  std::string fs_path;  // bytes, not necessarily UTF-8; empty when the URL denotes no local file
  url::Url url;

  // From an absolute path (built directly, no URL parsing) or absolute URL text; else "file:///".
  static Uri file(std::string_view text);
  // From absolute URL text; else "file:///".
  static Uri parse(std::string_view text);

  // fs_path decoded as UTF-8 with invalid sequences replaced by U+FFFD (the `fsPath` accessor).
  std::string fs_path_text() const;
  // The URL's serialisation (the `toString` method).
  std::string to_string() const;
};

// The Uri of the folder holding `uri`'s local path (components after the last dropped); "." when
// it has no local path or no component.
Uri dirname(const Uri& uri);

// The text after the last "/" of the serialised URL path (still percent-encoded); "" for an
// opaque path.
std::string basename(const Uri& uri);

// Two local paths are equal when their components are; anything else, a URL without a local
// path included, when the serialisations are.
bool is_equal(const Uri& self, const Uri& other);

}  // namespace quorin_project_detector::utils::uri
