#pragma once
// The recursive directory walk of the project search.
#include <string>
#include <string_view>
#include <vector>

#include "utils/fs.h"

namespace quorin_project_detector::utils::walk {

struct WalkEntry {
  std::string path;  // the root, or the root joined with the entry's relative path
  fs::FileType type; // links are reported as Symlink and never entered (only a linked root is followed)
  std::size_t depth; // 0 for the root
};

// Pre-order walk below `root`, entries in the order the system lists them, with at most 10
// directory handles open at once. Entries whose path has a component that is "node_modules",
// "qv_modules" or begins with "." (valid UTF-8 components only) are dropped and not entered.
// Errors drop the entry concerned; the walk goes on.
std::vector<WalkEntry> walk(std::string_view root);

}  // namespace quorin_project_detector::utils::walk
