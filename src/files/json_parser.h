#pragma once
// The tree-sitter JSON parser that each element file owns, and RAII handles for the trees and
// cursors made with it.
#include <tree_sitter/api.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace quorin_project_detector::files {

// A parser with the JSON language attached. Shared between the file record and any scan that
// is under way, so a scan keeps it alive; the mutex guards each parse.
class JsonParser {
 public:
  // Nothing when no parser can be made or the grammar's ABI is not one this core reads.
  static std::shared_ptr<JsonParser> make();

  // Takes ownership of `parser`, which must have the JSON language attached.
  explicit JsonParser(TSParser* parser) : parser_(parser) {}

  JsonParser(const JsonParser&) = delete;
  JsonParser& operator=(const JsonParser&) = delete;
  ~JsonParser();

  struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
  };
  using Tree = std::unique_ptr<TSTree, TreeDeleter>;

  // Parses the whole text afresh (no previous tree); syntax errors show up as nodes in the
  // tree. Empty when the parse runs far past the work any well-formed text of its length needs
  // (counted in the parser's own work, not in time, so the answer is the same on every machine).
  Tree parse(std::string_view text);

 private:
  TSParser* parser_;
  std::mutex mutex_;
};

// A tree cursor, deleted on destruction. One is reused for every node of one level of a walk.
class TreeCursor {
 public:
  explicit TreeCursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;
  ~TreeCursor() { ts_tree_cursor_delete(&cursor_); }

  // Calls `visit` for every child of `node`, named and anonymous, in source order.
  template <class Visit>
  void for_each_child(TSNode node, Visit&& visit) {
    ts_tree_cursor_reset(&cursor_, node);
    if (!ts_tree_cursor_goto_first_child(&cursor_)) return;
    const uint32_t count = ts_node_child_count(node);
    for (uint32_t i = 0; i < count; ++i) {
      visit(ts_tree_cursor_current_node(&cursor_));
      if (!ts_tree_cursor_goto_next_sibling(&cursor_)) break;
    }
  }

 private:
  TSTreeCursor cursor_;
};

}  // namespace quorin_project_detector::files
