// Both ways of the element scan on every input. Whenever the single-pass scan answers, the
// text's tree-sitter tree must be free of ERROR and MISSING nodes and the tree walk must find
// exactly the same entries (byte ranges, code-point positions, order). Giving up is always
// allowed.
//
// Under libFuzzer a custom mutator adds structure-aware changes of element files (comments,
// escapes, raw newlines in strings, numbers, nesting, truncation, whole generated files) to
// libFuzzer's own byte mutations, so most inputs are texts the single-pass scan could accept.
#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "files/json_parser.h"
#include "fuzz_check.h"
#include "references/element_scan.h"

namespace qpd = quorin_project_detector;
using qpd::files::JsonParser;
using qpd::references::ScannedEntry;

namespace {

void print_entry(const char* label, const ScannedEntry& e) {
  std::fprintf(stderr, "%s: type %u+%u name %u+%u value %u+%u positions %u %u %u %u\n", label, e.element_type.offset,
               e.element_type.length, e.name.offset, e.name.length, e.value.offset, e.value.length, e.name_start,
               e.name_end, e.value_start, e.value_end);
}

// How many texts the single pass answered, printed at exit, so a run shows that it compared
// something.
struct Counts {
  const char* what;
  unsigned long texts = 0;
  unsigned long answered = 0;
  unsigned long entries = 0;
  ~Counts() {
    std::fprintf(stderr, "element scan, %s: the single pass answered %lu of %lu texts (%lu entries)\n", what, answered,
                 texts, entries);
  }
};
Counts input_counts{"inputs"};
Counts generated_counts{"generated element files"};

}  // namespace

namespace {

// Pieces that the lexer treats specially, inserted at random places.
constexpr std::string_view pieces[] = {
    "/*c*/", "//c\n", "/**/", "/*/", "/* * */", "//", "/", "*/", "\n", "\r\n", "\v", "\f", "\t", " ", "\"", "\\",
    "\\u", "\\\"", "\\n", "\\x", "\\/", "1.", "1.e5", "1e+5", "1e-5", "1E5", "-0", "-", "01", "0.5", "1e", "{", "}",
    "[", "]", ",", ":", "true", "false", "null", "nul", "tru", "\xEF\xBB\xBF", std::string_view("\0", 1), "\xC3\xA9",
    "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xED\xA0\x80", "\x01", "\x7F", "\"\n  \"", "\"a\n /*c*/ b\"", "\"a\n//c\n\"",
    "\"name\"", "\"value\"", "\"string\"", "\"name\":\"n\"", "\"value\":\"v\"", "{\"name\":\"a\",\"value\":\"b\"}",
    "[{\"name\":\"x\",\"value\":\"y\"}]", "\"color\":[", "{\"string\":[", "]}", "\"attr\":{}", "\"value\":[\"a\"]",
    "\xE2\x80\xA8", "\xC2\xA0",
};

std::string_view pick_piece(std::mt19937& rng) {
  return pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
}

// A random element file in the shapes the scan meets, with the lexer's quirks sprinkled in.
class Generator {
 public:
  explicit Generator(std::mt19937& rng) : rng_(rng) {}

  std::string file() {
    std::string out;
    if (chance(10)) out += "\xEF\xBB\xBF";
    const int documents = chance(8) ? pick(0, 3) : 1;
    for (int d = 0; d < documents; ++d) {
      gap(out);
      if (chance(12)) {
        value(out, 2);
      } else {
        groups(out);
      }
    }
    gap(out);
    return out;
  }

 private:
  std::mt19937& rng_;

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(int one_in) { return pick(1, one_in) == 1; }

  void gap(std::string& out) {
    while (chance(3)) {
      switch (pick(0, 6)) {
        case 0: out += ' '; break;
        case 1: out += '\n'; break;
        case 2: out += "  "; break;
        case 3: out += "/* note */"; break;
        case 4: out += "// line\n"; break;
        case 5: out += chance(2) ? "\v" : "\f"; break;
        default: out += "\r\n"; break;
      }
    }
  }

  void string(std::string& out) {
    out += '"';
    const int parts = pick(0, 4);
    for (int i = 0; i < parts; ++i) {
      switch (pick(0, 11)) {
        case 0: out += "\\\""; break;
        case 1: out += "\\u"; break;
        case 2: out += "\\u00e9"; break;
        case 3: out += "\\n\\t\\/\\\\"; break;
        case 4: out += "\xC3\xA9t\xC3\xA9"; break;
        case 5: out += "\xF0\x9F\x98\x80"; break;
        case 6: out += i + 1 == parts ? "\n  " : "x"; break;  // a raw newline: valid only before the quote
        case 7: out += "\n /*c*/ more"; break;
        case 8: out += "\x01\x1F\x7F"; break;
        case 9: out += "// not a comment /* here */"; break;
        default: out += "app_name"; break;
      }
    }
    out += '"';
  }

  void number(std::string& out) {
    static constexpr std::string_view numbers[] = {"0", "-0", "12", "3.25", "1.", "1.e5", "2E-3", "-7e2", "0.0"};
    out += numbers[pick(0, std::size(numbers) - 1)];
  }

  void value(std::string& out, int depth) {
    const int kind = depth <= 0 ? pick(0, 3) : pick(0, 5);
    switch (kind) {
      case 0: string(out); break;
      case 1: number(out); break;
      case 2: out += chance(2) ? "true" : (chance(2) ? "false" : "null"); break;
      case 3: string(out); break;
      case 4: {
        out += '[';
        const int n = pick(0, 3);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          gap(out);
          value(out, depth - 1);
          gap(out);
        }
        out += ']';
        break;
      }
      default: {
        out += '{';
        const int n = pick(0, 3);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          gap(out);
          string(out);
          gap(out);
          out += ':';
          gap(out);
          value(out, depth - 1);
        }
        out += '}';
        break;
      }
    }
  }

  void entry(std::string& out) {
    out += '{';
    const int members = pick(chance(8) ? 0 : 2, 5);
    for (int i = 0; i < members; ++i) {
      if (i) out += ',';
      gap(out);
      switch (pick(0, 5)) {
        case 0: case 1: out += "\"name\""; break;
        case 2: case 3: out += "\"value\""; break;
        case 4: out += "\"attr\""; break;
        default: out += "\"na\\u006de\""; break;
      }
      gap(out);
      out += ':';
      gap(out);
      if (chance(4)) {
        value(out, 1);
      } else {
        string(out);
      }
      gap(out);
    }
    out += '}';
  }

  void groups(std::string& out) {
    out += '{';
    const int groups = pick(chance(8) ? 0 : 1, 4);
    for (int g = 0; g < groups; ++g) {
      if (g) out += ',';
      gap(out);
      string(out);
      gap(out);
      out += ':';
      gap(out);
      if (chance(6)) {
        value(out, 2);
        continue;
      }
      out += '[';
      const int entries = pick(chance(8) ? 0 : 1, 8);
      for (int e = 0; e < entries; ++e) {
        if (e) out += ',';
        gap(out);
        if (chance(8)) {
          value(out, 1);
        } else {
          entry(out);
        }
        gap(out);
      }
      out += ']';
    }
    gap(out);
    out += '}';
  }
};

}  // namespace

namespace {

void compare_ways(std::string_view text, Counts& counts) {
  static const std::shared_ptr<JsonParser> parser = JsonParser::make();
  FUZZ_CHECK(parser != nullptr, "no parser");

  const std::optional<std::vector<ScannedEntry>> fast = qpd::references::scan_element_text_fast(text);
  // The tree-sitter way as scan_element_tree takes it, keeping the tree to look at.
  JsonParser::Tree parsed = parser->parse(text);
  const std::vector<ScannedEntry> tree =
      parsed == nullptr ? std::vector<ScannedEntry>{} : qpd::references::walk_element_tree(text, *parsed);
  ++counts.texts;
  if (!fast) return;
  ++counts.answered;
  counts.entries += fast->size();
  FUZZ_CHECK(parsed != nullptr, "the parse of an accepted text was given up");
  if (ts_node_has_error(ts_tree_root_node(parsed.get()))) {
    fuzz_print_bytes("text", text);
    char* shape = ts_node_string(ts_tree_root_node(parsed.get()));
    std::fprintf(stderr, "tree: %s\n", shape);
    std::free(shape);
    FUZZ_CHECK(false, "the single-pass scan accepted a text whose tree has an error");
  }
  if (*fast != tree) {
    fuzz_print_bytes("text", text);
    std::fprintf(stderr, "single-pass scan: %zu entries, tree walk: %zu\n", fast->size(), tree.size());
    for (std::size_t i = 0; i < fast->size() || i < tree.size(); ++i) {
      if (i < fast->size() && i < tree.size() && (*fast)[i] == tree[i]) continue;
      if (i < fast->size()) print_entry("single-pass", (*fast)[i]);
      if (i < tree.size()) print_entry("tree walk  ", tree[i]);
      break;
    }
    FUZZ_CHECK(false, "the two ways of the scan found different entries");
  }
}

}  // namespace

// The input itself, then an element file generated from its bytes and the same with one piece
// put in: most of those are texts the single pass answers, with entries to compare.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  compare_ways(std::string_view(reinterpret_cast<const char*>(data), size), input_counts);
  uint32_t seed = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
  std::mt19937 rng(seed);
  std::string generated = Generator(rng).file();
  compare_ways(generated, generated_counts);
  generated.insert(std::uniform_int_distribution<std::size_t>(0, generated.size())(rng), pick_piece(rng));
  compare_ways(generated, generated_counts);
  return 0;
}

#ifdef QPD_FUZZ_LIBFUZZER

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::mt19937 rng(seed);
  const int choice = std::uniform_int_distribution<int>(0, 9)(rng);
  if (choice < 3) return LLVMFuzzerMutate(data, size, max_size);
  std::string text(reinterpret_cast<const char*>(data), size);
  auto position = [&] { return std::uniform_int_distribution<std::size_t>(0, text.size())(rng); };
  switch (choice) {
    case 3: text = Generator(rng).file(); break;
    case 4: case 5: {  // a piece at a random place, once or a few times
      const int times = std::uniform_int_distribution<int>(1, 3)(rng);
      for (int i = 0; i < times; ++i) text.insert(position(), pick_piece(rng));
      break;
    }
    case 6: text.resize(position()); break;  // truncation
    case 7: {  // a range removed
      const std::size_t from = position();
      const std::size_t to = std::uniform_int_distribution<std::size_t>(from, text.size())(rng);
      text.erase(from, std::min<std::size_t>(to - from, 16));
      break;
    }
    case 8: {  // a range copied elsewhere: deeper nesting, repeated members
      const std::size_t from = position();
      const std::size_t to = std::min(from + 512, std::uniform_int_distribution<std::size_t>(from, text.size())(rng));
      const std::string copy = text.substr(from, to - from);
      text.insert(position(), copy);
      break;
    }
    default:  // one byte replaced by a piece
      if (!text.empty()) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
        text.replace(at, 1, pick_piece(rng));
      }
      break;
  }
  // Small texts run fast, and every quirk shows in a few hundred bytes.
  text.resize(std::min<std::size_t>({text.size(), max_size, 16384}));
  std::memcpy(data, text.data(), text.size());
  return text.size();
}
#endif
