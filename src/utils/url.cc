// The WHATWG basic URL parser for an absolute URL without a base, and the URL serialiser.
//
// The parser walks UTF-8 bytes rather than code points: every character that steers the state
// machine is ASCII, and every byte of a non-ASCII character is in every percent-encode set, so
// encoding byte by byte gives what encoding code point by code point would. The pointer only
// moves backwards to step back one byte, or once to the start of the host after the authority has
// been scanned (without a base, a missing scheme is a failure rather than a restart), so the work
// is linear in the input length.
#include "utils/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "utils/ascii.h"
#include "utils/percent.h"
#include "utils/unicode.h"
#include "utils/unicode/idna.h"

namespace quorin_project_detector::utils::url {
namespace {

// Turns raw text into a Url record and back into a string. parse() first cleans the text with
// prepare_input(), then Parser::run() feeds it byte by byte to step(), which switches on the
// current state and collects text in a shared buffer until a delimiter ends that part. A finished
// host goes to parse_host(), which picks IPv6, opaque, IPv4 or domain; path segments gather in a
// list and are joined once the input is used up. A failure at any level comes back as nullopt and
// ends the parse. The value here stands for the end of input and lies outside the byte range 0 to
// 255, so it cannot be mistaken for a real byte.
constexpr int kEof = -1;

// ---------------------------------------------------------------------------------------------
// Percent-encode sets, each one a superset of the one before it.

enum class EncodeSet : uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// '%' belongs to none of the sets, so escapes already present in the input pass through unchanged:
// "%41" stays "%41" and is not encoded twice.
bool in_encode_set(unsigned char b, EncodeSet set) {
  // Controls, DEL (0x7F) and all non-ASCII bytes are settled here, so the cases below deal with
  // printable ASCII alone.
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
      // The backtick is left alone in a query but encoded in a fragment, while '#' is the reverse;
      // Path adds the backtick to what it takes from here.
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(b, EncodeSet::Query) || b == '\'';
    case EncodeSet::Path:
      return in_encode_set(b, EncodeSet::Query) || b == '?' || b == '^' || b == '`' || b == '{' ||
             b == '}';
    case EncodeSet::Userinfo:
      // The range '[' to '^' covers '[', '\\', ']' and '^'.
      return in_encode_set(b, EncodeSet::Path) || b == '/' || b == ':' || b == ';' || b == '=' ||
             b == '@' || (b >= '[' && b <= '^') || b == '|';
  }
  return true;
}

void append_encoded(std::string& out, unsigned char b, EncodeSet set) {
  if (in_encode_set(b, set)) {
    percent::append_encoded(out, b);
  } else {
    out.push_back(static_cast<char>(b));
  }
}

// ---------------------------------------------------------------------------------------------
// Schemes.

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" ||
         scheme == "wss";
}

// "file" has no entry although it is a special scheme; its states never lead to the port state, so
// no port is compared for it.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// IPv4.

// Values above this only ever need to compare as "too large", so parsing saturates here and a
// long run of digits cannot overflow.
constexpr uint64_t kSaturated = uint64_t{1} << 40;

// The IPv4 number parser; nullopt on failure.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part is an error, but "0x" is not: once its prefix is removed no digits remain, the
  // loop does not run and the result is 0.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // A leading zero selects octal, so "010" is 8 and "08" fails on its second digit. A lone "0"
    // is too short for this branch and is read as decimal.
    input.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char ch : input) {
    const int c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16) {
      if (!ascii::is_hex_digit(c)) return std::nullopt;
      digit = ascii::hex_value(c);
    } else if (radix == 8) {
      if (c < '0' || c > '7') return std::nullopt;
      digit = c - '0';
    } else {
      if (!ascii::is_digit(c)) return std::nullopt;
      digit = c - '0';
    }
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    // Clamping after each digit keeps the next multiplication small: at most 2^40 * 16 + 15, far
    // inside 64 bits. The clamped value still exceeds the largest limit in parse_ipv4(), 2^32, so
    // it is refused there.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

// The result has at least one element, even for empty input, which is why callers may use back()
// unchecked. The views point into `input` and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && ascii::is_digit(static_cast<unsigned char>(c));
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, where the last one fills all the bytes the earlier ones leave over.
// "127.1" gives 1 + (127 << 24), which is 127.0.0.1.
std::optional<uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  numbers.reserve(parts.size());
  for (std::string_view part : parts) {
    std::optional<uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With one part the limit is 2^32, with two 2^24, with three 2^16 and with four 2^8. The size is
  // between 1 and 4 here, so the shift stays between 8 and 32.
  const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ipv4);
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// IPv6.

using Ipv6Address = std::array<uint16_t, 8>;

// Pieces are stored from the left as they are read; if "::" occurred, those after it are moved to
// the right end afterwards. Without "::" exactly eight pieces are required.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  // Index of the piece just after the zero piece that "::" stands for at least; pieces from here
  // on belong at the right end. It also marks that a "::" was seen, since a second one is refused.
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  if (at(pointer) == ':') {
    // A leading colon is valid only as half of "::", so ":1" fails.
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != kEof) {
    // Checked before anything is stored, so a ninth piece is refused instead of written past the
    // array.
    if (piece_index == 8) return std::nullopt;
    // The colon ending the previous piece was consumed with it, so a colon here is the second half
    // of "::".
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Stops after four digits; a fifth is then neither a colon nor the end and fails below, so
    // `value` fits in 16 bits.
    while (length < 4 && ascii::is_hex_digit(at(pointer))) {
      value = value * 0x10 + static_cast<unsigned>(ascii::hex_value(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were the first decimal number of an embedded IPv4 address, so
      // they are read again in base ten.
      pointer -= length;
      // The IPv4 tail fills two pieces, so it may start at piece 6 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!ascii::is_digit(at(pointer))) return std::nullopt;
        while (ascii::is_digit(at(pointer))) {
          const unsigned number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            // An empty optional means no digit yet, which differs from a value of 0: "0" is
            // accepted, but a further digit after a leading 0, as in "01", is refused.
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two numbers share a piece, the first becoming the high byte: 192 and 168 give 0xC0A8.
        // The index therefore advances after the second and fourth numbers.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      // The tail must end the address and has already stored its pieces, so the store after this
      // branch has to be skipped.
      break;
    } else if (at(pointer) == ':') {
      ++pointer;
      // A single colon at the end promises a piece that does not follow, so "1:" fails, while
      // "1::" gets past here because another colon comes next.
      if (at(pointer) == kEof) return std::nullopt;
    } else if (at(pointer) != kEof) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // For "1::2" the pieces read are 1, 0, 2 with `compress` at 2, so one swap exchanges index 2
    // with index 7 and gives 1:0:0:0:0:0:0:2. Working from the right end keeps the order of the
    // moved pieces.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of zero pieces, if longer than one piece, becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 with a strict comparison below leaves a lone zero piece written as "0" and lets
  // the earlier of two equally long runs win.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // A piece before the run has already written its own colon, so one more completes "::". At
      // index 0 there is none, so both are written here.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (piece >> shift) & 0xF;
      // Leading zero digits are dropped, but the last digit is written regardless so that a zero
      // piece gives "0": 0x00A0 becomes "a0".
      if (nibble != 0 || started || shift == 0) {
        out.push_back(ascii::lower_hex_digits[nibble]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Domains.

bool is_forbidden_host_code_point(unsigned char b) {
  // '%' is not in this set, so an opaque host may keep its percent escapes.
  // is_forbidden_domain_code_point() adds it for domains, which parse_host() has already decoded
  // once: "%2525" decodes to "%25" and is refused.
  switch (b) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char b) {
  // A domain is ASCII; anything else left over from IDNA processing is refused as well.
  return is_forbidden_host_code_point(b) || b <= 0x1F || b == '%' || b >= 0x7F;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // An ASCII domain is only lower-cased, whatever UTS #46 would make of it (the Standard's
    // web-compatibility rule: "xn--" labels that would not pass are kept as they are).
    out.assign(domain);
    for (char& c : out) c = ascii::to_lower(c);
  } else {
    std::optional<std::string> ascii = unicode::uts46_to_ascii(domain);
    if (!ascii) return std::nullopt;
    out = std::move(*ascii);
  }
  // An empty input takes the ASCII branch above, because all_of() is true for no characters, and
  // is refused here together with an empty IDNA result.
  if (out.empty()) return std::nullopt;
  for (char c : out) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return out;
}

namespace {

struct Host {
  HostKind kind = HostKind::None;
  std::string text;
};

// The text is checked as written, without decoding or lower-casing; after that, what gets encoded
// is the remaining controls, DEL and non-ASCII bytes. Empty input succeeds with kind Empty.
std::optional<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  Host host;
  for (char c : input) append_encoded(host.text, static_cast<unsigned char>(c), EncodeSet::C0Control);
  host.kind = host.text.empty() ? HostKind::Empty : HostKind::Opaque;
  return host;
}

// The host parser; `is_opaque` for a URL that is not special.
std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  // Brackets are handled before the opaque test, so an IPv6 host is parsed and normalised the same
  // way for special and other schemes.
  if (!input.empty() && input.front() == '[') {
    // The size test matters for "[" alone, and keeps the substring length below from wrapping
    // around.
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    Host host{HostKind::IPv6, "["};
    host.text += serialize_ipv6(*address);
    host.text.push_back(']');
    return host;
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return std::nullopt;
  std::optional<std::string> ascii = domain_to_ascii(percent::decode(input));
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    // Once the last label looks numeric there is no way back to a domain: "1.2.3.4.5" fails the
    // whole host.
    std::optional<uint32_t> ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return std::nullopt;
    return Host{HostKind::IPv4, serialize_ipv4(*ipv4)};
  }
  return Host{HostKind::Domain, std::move(*ascii)};
}

// ---------------------------------------------------------------------------------------------
// Paths.

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && ascii::is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii::to_lower(a[i]) != ascii::to_lower(b[i])) return false;
  }
  return true;
}
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
// The segment arrives as Path encoding left it. Since '%' is not encoded, a written "%2e" is still
// in that form and has to be matched beside the plain dot.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Input preprocessing: invalid UTF-8 becomes U+FFFD (as a JavaScript string would carry it),
// leading and trailing C0 controls and spaces go, and so does every tab and newline.
std::string prepare_input(std::string_view raw) {
  std::string text = is_valid_utf8(raw) ? std::string(raw) : utf8_lossy(raw);
  std::size_t begin = 0;
  // Trimming moves both ends inwards and stops when they meet, so input made up of controls and
  // spaces gives an empty string, which the parser then fails for lack of a scheme.
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    // Applies to the inside of the text too, even within the scheme: "ht", newline, "tp:" reads as
    // "http:".
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// A state names the part that the next byte belongs to. A state that finds its part already over
// steps the pointer back, so that the next state sees the same byte.
enum class State : uint8_t {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Good for one run: run() moves the result out and does not reset the state, the buffer or the
// flags.
class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  std::optional<Url> run() {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input_.size());
    for (pointer_ = 0;; ++pointer_) {
      // The end of input is stepped on as well, as kEof, which is what lets the last host, port or
      // segment be finished.
      if (!step(pointer_ < n ? static_cast<unsigned char>(input_[pointer_]) : kEof)) return std::nullopt;
      if (pointer_ >= n) break;
    }
    // An opaque path was written straight into the result. Otherwise each segment gets a slash in
    // front, so no segments give "" and one empty segment gives "/".
    if (!url_.opaque_path) {
      for (const std::string& segment : segments_) {
        url_.path.push_back('/');
        url_.path += segment;
      }
    }
    return std::move(url_);
  }

 private:
  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size()) ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  bool ends_authority_part(int c) const {
    // A backslash acts as a slash only for special schemes; elsewhere it is ordinary text that the
    // later host check refuses.
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  void shorten() {
    if (url_.scheme == "file" && segments_.size() == 1 && is_normalized_windows_drive_letter(segments_[0])) return;
    if (!segments_.empty()) segments_.pop_back();
  }

  bool set_host(std::string_view text) {
    std::optional<Host> host = parse_host(text, !special_);
    if (!host) return false;
    url_.host_kind = host->kind;
    url_.host = std::move(host->text);
    return true;
  }

  // One run of the state machine on `c`; false on failure.
  bool step(int c) {
    switch (state_) {
      case State::SchemeStart:
        if (!ascii::is_alpha(c)) return false;  // no scheme, and there is no base to fall back on
        buffer_.push_back(ascii::to_lower(static_cast<char>(c)));
        state_ = State::Scheme;
        return true;

      case State::Scheme:
        if (ascii::is_alpha(c) || ascii::is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii::to_lower(static_cast<char>(c)));
          return true;
        }
        if (c != ':') return false;
        url_.scheme = std::move(buffer_);
        // A moved-from string has unspecified content, so it is cleared before the next part is
        // collected.
        buffer_.clear();
        special_ = is_special_scheme(url_.scheme);
        if (url_.scheme == "file") {
          state_ = State::File;
        } else if (special_) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (at(pointer_ + 1) == '/') {
          state_ = State::PathOrAuthority;
          ++pointer_;
        } else {
          url_.opaque_path = true;
          state_ = State::OpaquePath;
        }
        return true;

      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(pointer_ + 1) == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        return true;

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) {
            // A second '@' shows that the earlier one was part of the credentials. In "a@b@h" the
            // username is "a" after the first and "a%40b" after the second; the added escape
            // survives because '%' is not encoded.
            std::string prefixed("%40");
            prefixed += buffer_;
            buffer_.swap(prefixed);
          }
          at_sign_seen_ = true;
          for (char ch : buffer_) {
            // The first colon separates username from password and is dropped. Later ones, even
            // after another '@', go into the password as "%3A".
            if (ch == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_encoded(password_token_seen_ ? url_.password : url_.username, static_cast<unsigned char>(ch),
                           EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (ends_authority_part(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          // Back to the start of the host, which the host state reads again.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::Host:
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return false;
          if (!set_host(buffer_)) return false;
          buffer_.clear();
          state_ = State::Port;
        } else if (ends_authority_part(c)) {
          --pointer_;
          if (special_ && buffer_.empty()) return false;
          if (!set_host(buffer_)) return false;
          buffer_.clear();
          state_ = State::PathStart;
        } else {
          // Colons inside brackets belong to an IPv6 address and must not start the port.
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::Port:
        if (ascii::is_digit(c)) {
          buffer_.push_back(static_cast<char>(c));
          return true;
        }
        if (!ends_authority_part(c)) return false;
        if (!buffer_.empty()) {
          uint32_t port = 0;
          for (char digit : buffer_) {
            port = port * 10 + static_cast<uint32_t>(digit - '0');
            // Testing after each digit bounds the sum at 655359, so a long run of digits fails
            // early instead of overflowing.
            if (port > 65535) return false;
          }
          const std::optional<uint16_t> fallback = default_port(url_.scheme);
          if (fallback && *fallback == port) {
            url_.port.reset();
          } else {
            url_.port = static_cast<uint16_t>(port);
          }
          buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
        return true;

      case State::File:
        url_.host_kind = HostKind::Empty;
        url_.host.clear();
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // A drive letter is a path segment, not a host; the path state takes the buffer.
            state_ = State::Path;
          } else if (buffer_.empty()) {
            url_.host_kind = HostKind::Empty;
            url_.host.clear();
            state_ = State::PathStart;
          } else {
            if (!set_host(buffer_)) return false;
            if (url_.host_kind == HostKind::Domain && url_.host == "localhost") {
              url_.host_kind = HostKind::Empty;
              url_.host.clear();
            }
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::PathStart:
        if (special_) {
          state_ = State::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query.emplace();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c != kEof) {
          state_ = State::Path;
          if (c != '/') --pointer_;
        }
        return true;

      case State::Path:
        if (c == kEof || c == '/' || (special_ && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special_ && c == '\\');
          if (is_double_dot_segment(buffer_)) {
            shorten();
            // A dot segment at the end still names a folder, so an empty segment keeps the final
            // slash: "/a/b/.." becomes "/a/". With a slash following, the next segment supplies
            // it.
            if (!slash) segments_.emplace_back();
          } else if (is_single_dot_segment(buffer_)) {
            if (!slash) segments_.emplace_back();
          } else {
            // Only the first segment of a file path can be a drive; "C|" is stored as "C:", the
            // form shorten() recognises.
            if (url_.scheme == "file" && segments_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            segments_.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') {
            url_.query.emplace();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
          }
        } else {
          append_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        return true;

      case State::OpaquePath:
        if (c == '?') {
          url_.query.emplace();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded, so that the serialisation
          // does not end the path in a space that a reparse would trim.
          const int next = at(pointer_ + 1);
          // In a row of spaces before '?' or '#' the last one alone is encoded, which is enough to
          // protect the others from trimming.
          url_.path += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          append_encoded(url_.path, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        return true;

      case State::Query:
        if (c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c != kEof) {
          // The optional holds a string here because the transitions into this state emplace it
          // first; the same goes for the fragment below. An empty query from "h?" thus stays
          // distinct from no query.
          append_encoded(*url_.query, static_cast<unsigned char>(c),
                         special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        return true;

      case State::Fragment:
        // Nothing ends a fragment but the input, so a further '#' is kept as text.
        if (c != kEof) append_encoded(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        return true;
    }
    return false;
  }

  std::string input_;
  // Index of the byte being stepped on. run() adds one after each step, so lowering it by one
  // repeats the byte and raising it by one skips the next.
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::SchemeStart;
  // Raw text of the part being read, except in the path state, where it is already encoded. It is
  // empty on entering a state, apart from the first scheme letter and a drive letter handed over
  // by the file host state.
  std::string buffer_;
  bool special_ = false;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  // Kept apart from the result so that ".." can remove a whole segment; run() joins them at the
  // end.
  std::vector<std::string> segments_;
  Url url_;
};

}  // namespace

std::optional<Url> parse(std::string_view input) { return Parser(prepare_input(input)).run(); }

std::string serialize(const Url& url) {
  std::string out = url.scheme;
  out.push_back(':');
  if (url.host_kind != HostKind::None) {
    out += "//";
    // A password without a username is written as ":p@", so the colon depends on the password
    // alone.
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) {
        out.push_back(':');
        out += url.password;
      }
      out.push_back('@');
    }
    out += url.host;
    if (url.port) {
      out.push_back(':');
      out += std::to_string(*url.port);
    }
  }
  // Without a host, a path whose first segment is empty would read back as an authority.
  if (url.host_kind == HostKind::None && !url.opaque_path && url.path.size() > 1 && url.path[0] == '/' &&
      url.path[1] == '/') {
    // The path "//p" under "sc" is written "sc:/.//p"; on reading, the dot segment disappears and
    // the same path comes back.
    out += "/.";
  }
  out += url.path;
  // Presence is tested, not content, so a present but empty query still writes its '?', and the
  // fragment below its '#'.
  if (url.query) {
    out.push_back('?');
    out += *url.query;
  }
  if (url.fragment) {
    out.push_back('#');
    out += *url.fragment;
  }
  return out;
}

}  // namespace quorin_project_detector::utils::url
