#pragma once
// A WHATWG URL parser (the basic URL parser, for an absolute URL with no base) and serialiser.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin_project_detector::utils::url {

enum class HostKind : uint8_t {
  None,    // null host (e.g. "urn:a", "sc:/p")
  Empty,   // the empty host (e.g. "file:///p", "sc:///p")
  Domain,  // a domain of a special URL, after domain-to-ASCII
  Opaque,  // an opaque host of a non-special URL
  IPv4,
  IPv6,
};

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded, "" when none
  std::string password;  // percent-encoded, "" when none
  HostKind host_kind = HostKind::None;
  std::string host;      // serialised host: domain, dotted IPv4, "[...]" IPv6; "" when none or empty
  std::optional<uint16_t> port;  // absent also when it equals the scheme's default
  bool opaque_path = false;
  std::string path;      // serialised path ("/a/b"), or the opaque path as is
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
};

// Parses `input` as an absolute URL with no base; nullopt on failure.
std::optional<Url> parse(std::string_view input);

// The URL Standard's domain to ASCII (not strict): an ASCII domain is lower-cased, any other
// goes through UTS #46 ToASCII; an empty result or one with a forbidden domain code point fails.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// The URL serialiser (the href).
std::string serialize(const Url& url);

}  // namespace quorin_project_detector::utils::url
