#include "utils/uri.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/ascii.h"
#include "utils/path.h"
#include "utils/percent.h"
#include "utils/unicode.h"

namespace quorin_project_detector::utils::uri {
namespace {

// The components of an absolute path: runs of "/" are one separator, "." components and a
// trailing "/" vanish, ".." stays as it is (nothing is resolved), the root is not a component.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> components;
  path::for_each_component(path, [&](std::string_view component) {
    if (component != ".") components.push_back(component);
  });
  return components;
}

// Bytes that a path component cannot carry as they are in a file URL.
bool needs_encoding_in_file_path(unsigned char b) {
  if (b <= 0x1F || b >= 0x7F) return true;
  switch (b) {
    case ' ': case '"': case '#': case '%': case '/': case '<': case '>': case '?': case '\\': case '`':
    case '{': case '}':
      return true;
    default:
      return false;
  }
}

// The file URL of an absolute path, built without going through the URL parser so that the
// path's bytes come out exactly as they are, only percent-encoded.
url::Url file_url_from_path(std::string_view path) {
  url::Url url;
  url.scheme = "file";
  url.host_kind = url::HostKind::Empty;
  for (std::string_view component : path_components(path)) {
    url.path.push_back('/');
    for (char c : component) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (needs_encoding_in_file_path(b)) {
        percent::append_encoded(url.path, b);
      } else {
        url.path.push_back(c);
      }
    }
  }
  if (url.path.empty()) url.path.push_back('/');  // not `= "/"`: GCC 12 warns falsely (-Wrestrict)
  return url;
}

url::Url root_file_url() {
  url::Url url;
  url.scheme = "file";
  url.host_kind = url::HostKind::Empty;
  url.path.push_back('/');
  return url;
}

// The local path that a URL denotes; empty when it denotes none.
std::string derive_fs_path(const url::Url& url) {
  if (url.path.empty() || url.path[0] != '/') return {};
  switch (url.host_kind) {
    case url::HostKind::IPv4:
    case url::HostKind::IPv6:
      return {};
    case url::HostKind::Domain:
    case url::HostKind::Opaque:
      if (url.host != "localhost") return {};
      break;
    case url::HostKind::None:
    case url::HostKind::Empty:
      break;
  }
  // Decoding the whole path decodes each segment: "/" itself is never the result of decoding a
  // separator.
  std::string out = percent::decode(url.path);
  // A bare drive ("/c:") names the drive's root folder.
  if (out.size() >= 3) {
    const unsigned char last = static_cast<unsigned char>(out[out.size() - 1]);
    if (ascii::is_alpha(static_cast<unsigned char>(out[out.size() - 2])) && (last == ':' || last == '|')) {
      out.push_back('/');
    }
  }
  return out;
}

Uri from_url(url::Url url) {
  Uri uri;
  uri.fs_path = derive_fs_path(url);
  uri.url = std::move(url);
  return uri;
}

}  // namespace

Uri Uri::file(std::string_view text) {
  if (!text.empty() && text.front() == '/') return from_url(file_url_from_path(text));
  return parse(text);
}

Uri Uri::parse(std::string_view text) {
  std::optional<url::Url> url = url::parse(text);
  return from_url(url ? std::move(*url) : root_file_url());
}

std::string Uri::fs_path_text() const { return utf8_lossy(fs_path); }

std::string Uri::to_string() const { return url::serialize(url); }

Uri dirname(const Uri& uri) {
  std::vector<std::string_view> components = path_components(uri.fs_path);
  if (uri.fs_path.empty() || components.empty()) return Uri::file(".");
  components.pop_back();
  std::string parent;
  for (std::string_view component : components) {
    parent.push_back('/');
    parent += component;
  }
  if (parent.empty()) parent.push_back('/');
  return Uri::file(utf8_lossy(parent));
}

std::string basename(const Uri& uri) {
  const std::string& path = uri.url.path;
  if (path.empty() || path.front() != '/') return {};
  return path.substr(path.rfind('/') + 1);
}

bool is_equal(const Uri& self, const Uri& other) {
  // Two local paths compare by their components; anything else, a URL without a local path
  // included, by its serialisation.
  if (!self.fs_path.empty() && !other.fs_path.empty() &&
      path_components(self.fs_path) == path_components(other.fs_path)) {
    return true;
  }
  return self.to_string() == other.to_string();
}

}  // namespace quorin_project_detector::utils::uri
