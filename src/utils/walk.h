#pragma once
// The recursive directory walk of the project search.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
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
// Errors drop the entry concerned; the walk goes on. Each folder is opened through its
// parent's handle without following a link, so a folder swapped for a link while the walk
// runs is not entered, and depth is not limited by the length of a path.
std::vector<WalkEntry> walk(std::string_view root);

// For a walk on threads of its own: every entry found is added to `entries` (from any thread;
// start it at 0), and once `stop` is set the walk ends early with what it has (the caller
// discards it).
struct WalkObserver {
  const std::atomic<bool>* stop = nullptr;
  std::atomic<uint64_t>* entries = nullptr;
};
std::vector<WalkEntry> walk(std::string_view root, const WalkObserver& observer);

// The same walk, the same entries in the same order, with folders handed out to `threads`
// workers while some are idle: `run(n, work)` must call work(0) ... work(n - 1) concurrently,
// or one after the other. At most 10 handles are open per worker, plus two per worker for the
// folders handed out and waiting. Errors of the workers (std::bad_alloc) are thrown here.
using RunConcurrently = std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;
std::vector<WalkEntry> walk_in_parallel(std::string_view root, const WalkObserver& observer, unsigned threads,
                                        const RunConcurrently& run);

// The folder `folder_path`, the root or a path below it as the walk gives them, opened again
// the way the walk entered it: the root with links followed, each component below it through
// its parent's handle and never through a link. Nothing when `folder_path` does not lie below
// `root` or cannot be opened so.
bool lies_below(std::string_view root, std::string_view path);  // `root` itself or a path below it
std::optional<fs::Directory> open_below(std::string_view root, std::string_view folder_path);

}  // namespace quorin_project_detector::utils::walk
