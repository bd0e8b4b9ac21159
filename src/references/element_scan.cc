#include "references/element_scan.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "references/code_point_positions.h"

namespace quorin_project_detector::references {

using files::TreeCursor;

namespace {

// The node kinds the walk looks for, as the grammar's symbols: comparing numbers instead of
// kind names saves a name lookup and a strcmp on every node visited. The JSON grammar has no
// aliases, so each kind name has exactly one symbol.
struct Kinds {
  TSSymbol object;
  TSSymbol pair;
  TSSymbol array;
  TSSymbol string;
  bool complete;

  explicit Kinds(const TSLanguage* language)
      : object(symbol(language, "object")),
        pair(symbol(language, "pair")),
        array(symbol(language, "array")),
        string(symbol(language, "string")),
        complete(object != 0 && pair != 0 && array != 0 && string != 0) {}

 private:
  static TSSymbol symbol(const TSLanguage* language, std::string_view name) {
    return ts_language_symbol_for_name(language, name.data(), static_cast<uint32_t>(name.size()), true);
  }
};

struct Literal {
  uint32_t start;
  uint32_t end;
  TextRange range;
};

// One cursor per level of the walk, reused for every node of that level.
struct Walk {
  std::string_view text;
  TSNode root;
  const Kinds& kinds;
  PositionCounter positions{text};
  TreeCursor documents{root};
  TreeCursor groups{root};
  TreeCursor group_parts{root};
  TreeCursor candidates{root};
  TreeCursor members{root};
  TreeCursor member_parts{root};
  std::vector<ScannedEntry> found{};

  static bool is(TSNode node, TSSymbol kind) { return ts_node_symbol(node) == kind; }

  // The node's bytes, cut to the text; empty when the node lies outside it.
  TextRange range(TSNode node) const {
    const std::size_t start = ts_node_start_byte(node);
    const std::size_t end = std::min<std::size_t>(ts_node_end_byte(node), text.size());
    if (start >= text.size() || end <= start) return {};
    return {static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
  }

  bool source_is(TSNode node, std::string_view expected) const {
    const TextRange r = range(node);
    return text.substr(r.offset, r.length) == expected;
  }

  Literal literal(TSNode node) {
    const uint32_t start = positions.at(ts_node_start_byte(node));
    const uint32_t end = positions.at(ts_node_end_byte(node));
    return {start, end, range(node)};
  }

  void run() {
    documents.for_each_child(root, [&](TSNode document) {
      if (!is(document, kinds.object)) return;
      groups.for_each_child(document, [&](TSNode group) {
        if (is(group, kinds.pair)) scan_group(group);
      });
    });
  }

  // The key literal in force when an array is reached is its element type.
  void scan_group(TSNode group) {
    TextRange element_type;
    group_parts.for_each_child(group, [&](TSNode part) {
      if (is(part, kinds.string)) {
        element_type = range(part);
      } else if (is(part, kinds.array)) {
        candidates.for_each_child(part, [&](TSNode candidate) {
          if (is(candidate, kinds.object)) scan_candidate(candidate, element_type);
        });
      }
    });
  }

  void scan_candidate(TSNode candidate, TextRange element_type) {
    std::optional<Literal> name;
    std::optional<Literal> value;
    members.for_each_child(candidate, [&](TSNode member) {
      if (!is(member, kinds.pair)) return;
      // Only a member whose key and value are both string literals counts.
      TSNode strings[2];
      int count = 0;
      member_parts.for_each_child(member, [&](TSNode part) {
        if (!is(part, kinds.string)) return;
        if (count < 2) strings[count] = part;
        ++count;
      });
      if (count != 2) return;
      if (source_is(strings[0], "\"name\"")) {
        name = literal(strings[1]);
      } else if (source_is(strings[0], "\"value\"")) {
        value = literal(strings[1]);
      }
    });
    if (!name || !value) return;
    found.push_back(ScannedEntry{element_type, name->range, value->range, name->start, name->end, value->start,
                                 value->end});
  }
};

}  // namespace

ScanWays element_scan_ways() {
  static const ScanWays ways = [] {
    const char* setting = std::getenv("QPD_ELEMENT_SCAN");
    const std::string_view value = setting == nullptr ? "" : setting;
    if (value == "tree-sitter") return ScanWays::tree_sitter;
    if (value == "single-pass") return ScanWays::single_pass;
    return ScanWays::both;
  }();
  return ways;
}

std::vector<ScannedEntry> walk_element_tree(std::string_view text, const TSTree& tree) {
  const Kinds kinds(ts_tree_language(&tree));
  if (!kinds.complete) return {};
  Walk walk{text, ts_tree_root_node(&tree), kinds};
  walk.run();
  return std::move(walk.found);
}

std::vector<ScannedEntry> scan_element_tree(std::string_view text, files::JsonParser& parser) {
  files::JsonParser::Tree tree = parser.parse(text);
  if (tree == nullptr) return {};
  return walk_element_tree(text, *tree);
}

std::vector<ScannedEntry> scan_element_text(std::string_view text, files::JsonParser& parser) {
  const ScanWays ways = element_scan_ways();
  if (ways != ScanWays::tree_sitter) {
    std::optional<std::vector<ScannedEntry>> entries = scan_element_text_fast(text);
    if (entries) return std::move(*entries);
    if (ways == ScanWays::single_pass) return {};
  }
  return scan_element_tree(text, parser);
}

}  // namespace quorin_project_detector::references
