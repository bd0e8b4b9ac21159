// Uri construction over arbitrary bytes: the first byte picks Uri::file or Uri::parse, the rest
// is the text.
//   - Uri::file of an absolute path builds "file://" plus the percent-encoded components, and its
//     fs_path is those components again (with the drive-letter slash rule).
//   - Uri::parse agrees with the URL parser, gives "file:///" for what it rejects, and parsing a
//     Uri's own serialisation gives the same Uri.
//   - A file path without ".." and without a drive letter first survives the URL parser as built
//     (but for "^", which only the URL parser encodes).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "utils/unicode.h"
#include "utils/uri.h"
#include "utils/url.h"

namespace uri = quorin_project_detector::utils::uri;
namespace url = quorin_project_detector::utils::url;

namespace {

bool is_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    std::string_view c = path.substr(i, j - i);
    if (!c.empty() && c != ".") out.push_back(c);
    i = j;
  }
  return out;
}

bool encoded(unsigned char c) {
  return c <= 0x1f || c >= 0x7f || c == ' ' || c == '"' || c == '#' || c == '%' || c == '/' || c == '<' ||
         c == '>' || c == '?' || c == '\\' || c == '`' || c == '{' || c == '}';
}

void report(std::string_view text, const uri::Uri& u) {
  fuzz_print_bytes("text", text);
  fuzz_print_bytes("uri", u.to_string());
  fuzz_print_bytes("fs_path", u.fs_path);
}

// fs_path as Uri derives it from a URL: empty unless the path is hierarchical and the host is
// none, empty or "localhost"; then the percent-decoded path.
std::string expected_fs_path(const url::Url& u) {
  if (u.opaque_path || u.path.empty() || u.path[0] != '/') return {};
  if (u.host_kind == url::HostKind::IPv4 || u.host_kind == url::HostKind::IPv6) return {};
  if ((u.host_kind == url::HostKind::Domain || u.host_kind == url::HostKind::Opaque) && u.host != "localhost") return {};
  std::string out;
  const std::string& p = u.path;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '%' && i + 2 < p.size() && hex(p[i + 1]) >= 0 && hex(p[i + 2]) >= 0) {
      out += static_cast<char>(hex(p[i + 1]) * 16 + hex(p[i + 2]));
      i += 2;
    } else {
      out += p[i];
    }
  }
  const std::size_t n = out.size();
  if (n >= 3 && is_alpha(static_cast<unsigned char>(out[n - 2])) && (out[n - 1] == ':' || out[n - 1] == '|')) out += '/';
  return out;
}

void check_parse(std::string_view text) {
  const uri::Uri u = uri::Uri::parse(text);
  const auto parsed = url::parse(text);
  const std::string expected = parsed ? url::serialize(*parsed) : std::string("file:///");
  if (u.to_string() != expected || u.fs_path != expected_fs_path(u.url)) {
    report(text, u);
    fuzz_print_bytes("expected", expected);
    FUZZ_CHECK(false, "Uri::parse disagrees with the URL parser or the fs_path rule");
  }
  const uri::Uri again = uri::Uri::parse(u.to_string());
  if (again.to_string() != u.to_string() || again.fs_path != u.fs_path) {
    report(text, u);
    report(u.to_string(), again);
    FUZZ_CHECK(false, "parsing a Uri's serialisation gives another Uri");
  }
  FUZZ_CHECK(u.fs_path_text() == quorin_project_detector::utils::utf8_lossy(u.fs_path), "fs_path_text");
}

void check_file(std::string_view text) {
  const uri::Uri u = uri::Uri::file(text);
  if (text.empty() || text[0] != '/') {
    const auto parsed = url::parse(text);
    const std::string expected = parsed ? url::serialize(*parsed) : std::string("file:///");
    if (u.to_string() != expected) {
      report(text, u);
      FUZZ_CHECK(false, "Uri::file of URL text disagrees with the URL parser");
    }
    return;
  }
  const auto parts = components(text);
  std::string href = "file://";
  std::string fs_path;
  bool has_dot_dot = false;
  for (std::string_view c : parts) {
    href += '/';
    fs_path += '/';
    fs_path += c;
    has_dot_dot = has_dot_dot || c == "..";
    for (unsigned char b : c) {
      if (encoded(b)) {
        static const char digits[] = "0123456789ABCDEF";
        href += '%';
        href += digits[b >> 4];
        href += digits[b & 15];
      } else {
        href += static_cast<char>(b);
      }
    }
  }
  if (parts.empty()) {
    href += '/';
    fs_path = "/";
  }
  const std::size_t n = fs_path.size();
  if (n >= 3 && is_alpha(static_cast<unsigned char>(fs_path[n - 2])) && (fs_path[n - 1] == ':' || fs_path[n - 1] == '|')) fs_path += '/';
  if (u.to_string() != href || u.fs_path != fs_path || u.url.scheme != "file" || u.url.query || u.url.fragment) {
    report(text, u);
    fuzz_print_bytes("expected", href);
    fuzz_print_bytes("expected fs_path", fs_path);
    FUZZ_CHECK(false, "Uri::file of an absolute path");
  }
  const bool drive_first = !parts.empty() && parts[0].size() == 2 && is_alpha(static_cast<unsigned char>(parts[0][0])) &&
                           (parts[0][1] == ':' || parts[0][1] == '|');
  if (!has_dot_dot && !drive_first) {
    // The URL parser's path set also holds "^", which the file-path rule leaves as it is.
    std::string reparsed_href;
    for (char c : href) reparsed_href += c == '^' ? std::string("%5E") : std::string(1, c);
    const uri::Uri reparsed = uri::Uri::parse(href);
    if (reparsed.to_string() != reparsed_href || reparsed.fs_path != u.fs_path) {
      report(text, u);
      report(href, reparsed);
      FUZZ_CHECK(false, "the URL parser changes a Uri built from a file path");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    check_file(text);
  } else {
    check_parse(text);
  }
  return 0;
}
