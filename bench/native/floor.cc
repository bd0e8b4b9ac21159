// The native floor of the benchmarks: what the work costs in plain C++ with no Node.js at all.
//
//   floor walk <root>   the project search: pruned walk listing every entry in memory, then each
//                       build-profile.json5 candidate is checked (folder stat, read, shape check)
//   floor road <root>   the same walk, then every element file it reaches is read and scanned:
//                       with the addon's single-pass scan (src/references/element_fast_scan.cc)
//                       where it answers, else parsed with tree-sitter and walked along the node
//                       kinds of the element layout
//   floor refs <file>   the scan of one element file (the read is not timed)
//
// With QPD_ELEMENT_SCAN=tree-sitter in the environment every file is parsed, as the addon does.
// Prints one line of JSON: the time of the measured part (and, for the road, of its walk, reads
// and scans), the counts and an order-independent checksum that the JavaScript sides compute
// the same way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "references/element_scan.h"
#include "tree_sitter/api.h"

extern "C" const TSLanguage* tree_sitter_json(void);

namespace {

// Link is a kind of its own, so a symbolic link below the root is listed but neither entered nor
// read. Other also covers an entry whose kind could not be found out.
enum class Kind : uint8_t { File, Dir, Link, Other };

struct Entry {
  std::string path;
  Kind kind;
};

// An empty name passes, which walk relies on: the pieces before a leading slash and after a
// trailing one are empty. The dot rule drops files and folders alike.
bool pruned(std::string_view name) {
  return name == "node_modules" || name == "qv_modules" || (!name.empty() && name[0] == '.');
}

// Uses the kind readdir already supplied and makes a system call just for DT_UNKNOWN, which a file
// system may report in place of a kind.
Kind kind_of(const std::string& path, unsigned char d_type) {
  switch (d_type) {
    case DT_REG: return Kind::File;
    case DT_DIR: return Kind::Dir;
    case DT_LNK: return Kind::Link;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
  }
  struct stat st;
  // With lstat a link stays a Link, as it does for DT_LNK; stat would report its target and let
  // walk_dir run into link cycles. An entry that has vanished since readdir becomes Other.
  if (lstat(path.c_str(), &st) != 0) return Kind::Other;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

// Appends depth first, a folder ahead of its contents, in whatever order readdir gives, so nothing
// may rely on the order of siblings. A folder that cannot be opened stays in the list and adds no
// entries below it.
void walk_dir(const std::string& dir, std::vector<Entry>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || pruned(name)) continue;
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    Kind k = kind_of(path, e->d_type);
    out.push_back({path, k});
    // The stream of this level stays open during the recursion, so the nesting depth decides how
    // many descriptors are held at once.
    if (k == Kind::Dir) walk_dir(path, out);
  }
  closedir(d);
}

// Returns an empty list when a component of the root is pruned or the root cannot be read with
// stat. For "/w/.cache/app" the pieces are "", "w" and ".cache", and the third ends the walk
// before anything is listed.
std::vector<Entry> walk(const std::string& root) {
  std::vector<Entry> out;
  size_t start = 0;
  while (start <= root.size()) {  // components of the root are filtered too
    size_t end = root.find('/', start);
    if (end == std::string::npos) end = root.size();
    if (pruned(std::string_view(root).substr(start, end - start))) return out;
    start = end + 1;
  }
  struct stat st;
  // Unlike the lstat used below the root, stat follows a link, so a root that is itself a link to
  // a folder is walked.
  if (stat(root.c_str(), &st) != 0) return out;
  out.push_back({root, S_ISDIR(st.st_mode) ? Kind::Dir : S_ISREG(st.st_mode) ? Kind::File : Kind::Other});
  if (S_ISDIR(st.st_mode)) walk_dir(root, out);
  return out;
}

bool read_file(const std::string& path, std::string& text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Kind and size come from the open descriptor, so they describe the very file that is read even
  // if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) { close(fd); return false; }
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    // A file that shrank after fstat gives 0 here; the resize after the loop then trims the text
    // to the bytes received.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(got);
  return true;
}

// Just enough JSON5 to tell a project profile: the kinds of the root object's members "app"
// and "modules", with the whole document checked for balanced, well-formed structure.
struct Json5Shape {
  std::string_view s;
  size_t i = 0;
  // Goes false at the first error and is not set back, so a result counts only while this still
  // holds.
  bool ok = true;

  void ws() {
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') { ++i; continue; }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') { while (i < s.size() && s[i] != '\n') ++i; continue; }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        size_t e = s.find("*/", i + 2);
        if (e == std::string_view::npos) { ok = false; i = s.size(); return; }
        i = e + 2;
        continue;
      }
      break;
    }
  }
  // Expects i on the opening quote and returns the raw text between the quotes, with escapes left
  // undecoded. A backslash skips two bytes, so an escaped quote does not end the literal.
  std::string_view string_lit() {
    char q = s[i++];
    size_t b = i;
    while (i < s.size() && s[i] != q) i += (s[i] == '\\') ? 2 : 1;
    if (i >= s.size()) { ok = false; return {}; }
    // The length uses i before the increment, which then steps over the closing quote: with the
    // opening quote at 4 and the closing one at 8, b is 5, the length 3 and i ends at 9.
    return s.substr(b, i++ - b);
  }
  std::string_view bare() {
    size_t b = i;
    while (i < s.size() && !strchr(" \t\r\n,:]}[{/'\"", s[i])) ++i;
    // An empty token is an error. This is what rejects a stray comma or colon where a value or key
    // is due.
    if (i == b) ok = false;
    return s.substr(b, i - b);
  }
  // Returns the kind of the value: 'o' object, 'a' array, 's' string, 'p' other.
  char value(int depth, std::string_view* app, std::string_view* modules, char* app_kind, char* mod_kind) {
    ws();
    // The depth limit bounds the recursion, so deeply nested input fails the check instead of
    // exhausting the stack.
    if (i >= s.size() || depth > 200) { ok = false; return 0; }
    char c = s[i];
    if (c == '{' || c == '[') {
      ++i;
      char close = c == '{' ? '}' : ']';
      for (;;) {
        ws();
        if (!ok || i >= s.size()) { ok = false; return 0; }
        // Testing for the closing bracket at the top of each turn accepts both an empty container
        // and a trailing comma: "[1,]" passes, while "[,]" goes on to bare() and fails.
        if (s[i] == close) { ++i; break; }
        std::string_view key;
        if (c == '{') {
          key = (s[i] == '"' || s[i] == '\'') ? string_lit() : bare();
          ws();
          if (!ok || i >= s.size() || s[i] != ':') { ok = false; return 0; }
          ++i;
        }
        // Nested values get null pointers, so members named "app" or "modules" deeper in the
        // document are not recorded.
        char k = value(depth + 1, nullptr, nullptr, nullptr, nullptr);
        if (!ok) return 0;
        if (depth == 0 && c == '{' && app_kind) {
          // Compares the raw key, quoted or bare. If the key is repeated, the last one decides.
          if (key == "app") *app_kind = k;
          if (key == "modules") *mod_kind = k;
        }
        ws();
        if (i < s.size() && s[i] == ',') { ++i; continue; }
        if (i < s.size() && s[i] == close) { ++i; break; }
        ok = false;
        return 0;
      }
      return c == '{' ? 'o' : 'a';
    }
    if (c == '"' || c == '\'') { string_lit(); return 's'; }
    bare();
    return 'p';
  }
};

// Only whitespace and comments may follow the root object: i has to reach the end of the text, so
// trailing content makes the answer false.
bool is_project_profile(const std::string& text) {
  Json5Shape p{text};
  char app = 0, modules = 0;
  if (p.value(0, nullptr, nullptr, &app, &modules) != 'o' || !p.ok) return false;
  p.ws();
  return p.ok && p.i == text.size() && app == 'o' && modules == 'a';
}

// ---- checksum, the same on every side ------------------------------------------------------
struct Sum {
  uint64_t count = 0;
  uint32_t a = 0, b = 0;
  // Within one record the order of the numbers matters, as each step mixes the previous state.
  // Across records the hashes are added modulo 2^32, so the order does not matter, and two equal
  // records both count where XOR would cancel them.
  void add(const std::vector<uint32_t>& v) {
    uint32_t h1 = 2166136261u, h2 = 0x9747b28cu;
    for (uint32_t x : v) {
      h1 = (h1 ^ x) * 16777619u;
      h2 = (h2 + x) * 0x9e3779b1u;
      h2 = (h2 << 13) | (h2 >> 19);
    }
    a += h1;
    b += h2;
    ++count;
  }
};

// The lead byte gives the length and the following bytes add six bits each: C3 A9 starts as 3,
// then (3 << 6) | 0x29 gives 0xE9. A sequence cut off by the end of the text uses the bytes that
// are there.
void push_code_points(std::vector<uint32_t>& v, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if (c < 0xe0) { cp = c & 0x1f; n = 2; }
    else if (c < 0xf0) { cp = c & 0x0f; n = 3; }
    else { cp = c & 0x07; n = 4; }
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    v.push_back(cp);
    i += n;
  }
}

// Strips at most one quote from each end. For a lone quote the first step leaves an empty view,
// and the second check then skips it.
std::string_view unquote(std::string_view s) {
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// ---- element scan ---------------------------------------------------------------------------
// Views into the text scanned, which lives until the references are added to the checksum.
struct Ref {
  std::string_view type, name;
  uint32_t ns, ne, vs, ve;
};

struct CodePoints {  // byte offset to code-point position, for offsets that never go back
  std::string_view text;
  size_t byte = 0;
  uint64_t cp = 0;
  // Counts the bytes that are not UTF-8 continuation bytes up to b, resuming where the last call
  // stopped, so a whole file costs one pass. For the bytes 22 C3 A9 22, at(3) is 2 and at(4) is 3.
  // b must not exceed the text size.
  uint32_t at(size_t b) {
    for (; byte < b; ++byte) cp += (static_cast<unsigned char>(text[byte]) & 0xc0) != 0x80;
    return static_cast<uint32_t>(cp);
  }
};

bool is(TSNode n, const char* kind) { return std::strcmp(ts_node_type(n), kind) == 0; }

// Resets the cursor to the node, so a callback that iterates deeper needs a different cursor or
// this loop loses its place. Punctuation nodes are visited too, which is why callers filter by
// kind.
template <typename F>
void children(TSTreeCursor& c, TSNode node, F&& f) {
  uint32_t n = ts_node_child_count(node);
  if (n == 0) return;
  ts_tree_cursor_reset(&c, node);
  ts_tree_cursor_goto_first_child(&c);
  for (uint32_t k = 0; k < n; ++k) {
    TSNode child = ts_tree_cursor_current_node(&c);
    f(child);
    ts_tree_cursor_goto_next_sibling(&c);
  }
}

bool single_pass = true;

// Appends to out without clearing it. The views in each Ref point into text, so the caller must
// use them before text changes.
void scan(TSParser* parser, const std::string& text, std::vector<Ref>& out) {
  if (single_pass) {
    if (auto entries = quorin_project_detector::references::scan_element_text_fast(text)) {
      const std::string_view view(text);
      for (const auto& e : *entries) {
        out.push_back({unquote(view.substr(e.element_type.offset, e.element_type.length)),
                       unquote(view.substr(e.name.offset, e.name.length)), e.name_start, e.name_end, e.value_start,
                       e.value_end});
      }
      return;
    }
  }
  TSTree* tree = ts_parser_parse_string_encoding(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()), TSInputEncodingUTF8);
  if (!tree) return;
  CodePoints cps{text};
  // One cursor per level, as the levels nest.
  TSTreeCursor c1 = ts_tree_cursor_new(ts_tree_root_node(tree));
  TSTreeCursor c2 = ts_tree_cursor_copy(&c1), c3 = ts_tree_cursor_copy(&c1), c4 = ts_tree_cursor_copy(&c1),
               c5 = ts_tree_cursor_copy(&c1), c6 = ts_tree_cursor_copy(&c1);
  // For a string node this includes the quotes, hence the quoted keys in the comparisons below and
  // the unquote calls at the end.
  auto src = [&](TSNode n) { return std::string_view(text).substr(ts_node_start_byte(n), ts_node_end_byte(n) - ts_node_start_byte(n)); };
  children(c1, ts_tree_root_node(tree), [&](TSNode doc) {
    if (!is(doc, "object")) return;
    children(c2, doc, [&](TSNode group) {
      if (!is(group, "pair")) return;
      std::string_view type;
      children(c3, group, [&](TSNode part) {
        // The key of the pair comes before its array, so type is set by the time the entries are
        // visited.
        if (is(part, "string")) { type = src(part); return; }
        if (!is(part, "array")) return;
        children(c4, part, [&](TSNode entry) {
          if (!is(entry, "object")) return;
          bool has_name = false, has_value = false;
          Ref r{};
          std::string_view name;
          children(c5, entry, [&](TSNode member) {
            if (!is(member, "pair")) return;
            TSNode strings[3];
            int count = 0;
            children(c6, member, [&](TSNode x) {
              if (is(x, "string")) { if (count < 3) strings[count] = x; ++count; }
            });
            // Key and value must both be strings: "name": 5 yields one string and is skipped. The
            // count goes on past the array's three slots, but nothing is stored there.
            if (count != 2) return;
            std::string_view key = src(strings[0]);
            if (key == "\"name\"") {
              has_name = true;
              // Members are visited in document order and start is asked before end, so the
              // offsets never go back, as CodePoints requires, whichever of name and value comes
              // first.
              r.ns = cps.at(ts_node_start_byte(strings[1]));
              r.ne = cps.at(ts_node_end_byte(strings[1]));
              name = src(strings[1]);
            } else if (key == "\"value\"") {
              has_value = true;
              r.vs = cps.at(ts_node_start_byte(strings[1]));
              r.ve = cps.at(ts_node_end_byte(strings[1]));
            }
          });
          // An entry lacking either member is dropped. For {"string":[{"name":"a","value":"b"}]}
          // the result is type string, name a, name range 19 to 22 and value range 31 to 34,
          // quotes included and ends exclusive.
          if (has_name && has_value) {
            r.type = unquote(type);
            r.name = unquote(name);
            out.push_back(r);
          }
        });
      });
    });
  });
  for (TSTreeCursor* c : {&c1, &c2, &c3, &c4, &c5, &c6}) ts_tree_cursor_delete(c);
  ts_tree_delete(tree);
}

// Qualifier folder names that the generated workspaces use; the floor does not need the
// whole qualifier grammar, only the same answer on that data.
bool qualifier_dir(std::string_view n) {
  return n == "base" || n == "rawfile" || n == "resfile" || n == "zh_CN" || n == "en_US" || n == "fr_FR" || n == "dark" || n == "en_GB";
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string_view base_name(std::string_view p) { return p.substr(p.rfind('/') + 1); }
std::string_view parent(std::string_view p) {
  size_t k = p.rfind('/');
  return k == std::string_view::npos ? std::string_view() : p.substr(0, k);
}

// Accepts paths such as base/element/string.json. The last dot decides the extension, and a file
// named just ".json" is refused because its dot is at 0.
bool element_file(const Entry& e) {
  if (e.kind != Kind::File) return false;
  std::string_view n = base_name(e.path);
  size_t dot = n.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || n.substr(dot) != ".json") return false;
  std::string_view el = parent(e.path);
  return base_name(el) == "element" && qualifier_dir(base_name(parent(el)));
}

// The steady clock does not jump when the system time is set, so differences are valid durations;
// the value itself has no calendar meaning.
double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The peak of the whole process so far, not of the measured part. Linux reports it in KiB, which
// the printed field name relies on.
long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void find_projects(const std::vector<Entry>& entries, Sum& projects) {
  std::string text;
  for (const Entry& e : entries) {
    // The cheap tests on kind and name come first, so system calls are made for candidates only.
    if (e.kind != Kind::File || base_name(e.path) != "build-profile.json5") continue;
    std::string dir(parent(e.path));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (!read_file(e.path, text) || !is_project_profile(text)) continue;
    std::vector<uint32_t> v;
    push_code_points(v, dir);
    projects.add(v);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor walk|road|refs PATH\n");
    return 2;
  }
  std::string mode = argv[1], target = argv[2];
  const char* ways = std::getenv("QPD_ELEMENT_SCAN");
  single_pass = ways == nullptr || std::string_view(ways) != "tree-sitter";
  Sum projects, refs;
  uint64_t entries = 0, files = 0, bytes = 0;
  // For walk and road the clock starts here, so creating the parser is part of the total; refs
  // sets t0 again after its read.
  double t0 = now_ms(), t1 = 0, walk_ms = 0, read_ms = 0, scan_ms = 0;
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, tree_sitter_json());
  std::vector<Ref> found;
  // Adds the references found in one text to the checksum while the text lives; not timed.
  double fold_ms = 0;
  std::vector<uint32_t> v;
  auto fold = [&] {
    const double f0 = now_ms();
    for (const Ref& r : found) {
      v.clear();
      push_code_points(v, r.type);
      // Separates type from name. Decoded code points stay below this value, so type "ab" with
      // name "c" cannot hash like type "a" with name "bc".
      v.push_back(0xffffffffu);
      push_code_points(v, r.name);
      v.push_back(0xffffffffu);
      v.insert(v.end(), {r.ns, r.ne, r.vs, r.ve});
      refs.add(v);
    }
    found.clear();
    fold_ms += now_ms() - f0;
  };
  if (mode == "walk" || mode == "road") {
    std::vector<Entry> all = walk(target);
    entries = all.size();
    find_projects(all, projects);
    walk_ms = now_ms() - t0;
    if (mode == "road") {
      std::string text;
      for (const Entry& e : all) {
        if (!element_file(e)) continue;
        const double r0 = now_ms();
        const bool read = read_file(e.path, text);
        const double r1 = now_ms();
        read_ms += r1 - r0;
        if (!read) continue;
        ++files;
        bytes += text.size();
        scan(parser, text, found);
        scan_ms += now_ms() - r1;
        // Has to run before the next read_file, which reuses text and would invalidate the views
        // in found. It comes after scan_ms is taken, so its time is not counted as scanning.
        fold();
      }
    }
    // Takes the folding time out of the total, since folding happened between the timed files.
    t1 = now_ms() - fold_ms;
  } else if (mode == "refs") {
    std::string text;
    if (!read_file(target, text)) return 1;
    bytes = text.size();
    files = 1;
    t0 = now_ms();
    scan(parser, text, found);
    t1 = now_ms();
    fold();
  } else {
    return 2;
  }
  ts_parser_delete(parser);
  std::printf("{\"ms\":%.3f,\"walkMs\":%.3f,\"readMs\":%.3f,\"scanMs\":%.3f,\"entries\":%llu,\"projects\":%llu,\"projectSum\":\"%08x%08x\",\"files\":%llu,\"bytes\":%llu,"
              "\"refs\":%llu,\"refSum\":\"%08x%08x\",\"maxRssKiB\":%ld}\n",
              t1 - t0, walk_ms, read_ms, scan_ms, (unsigned long long)entries, (unsigned long long)projects.count, projects.a, projects.b,
              (unsigned long long)files, (unsigned long long)bytes, (unsigned long long)refs.count, refs.a, refs.b,
              max_rss_kib());
  return 0;
}
