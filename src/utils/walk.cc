#include "utils/walk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "utils/path.h"
#include "utils/unicode.h"

// The walk keeps an explicit stack of directory levels instead of recursing, so a tree of any
// depth costs heap, not native stack. Each folder is opened relative to its parent's handle
// (never through a link), so neither a link swapped in during the walk nor the length of the
// path decides what is entered. Only the top ten levels hold an open handle; when a deeper
// level needs one, the lowest level still holding one reads the rest of its listing into
// memory and closes its handle. Open levels therefore always form the top of the stack. When
// the walk climbs back into a level whose handle was closed, the handle is taken again through
// ".." of the level just finished, checked to be the same folder, or else by its path from the
// root with every component opened as above.

namespace quorin_project_detector::utils::walk {
namespace {

constexpr std::size_t max_open_directories = 10;

// Names that hide a folder from the project search. A name that is not UTF-8 never hides.
bool is_hidden_name(std::string_view name) {
  if (name == "node_modules" || name == "qv_modules") return true;
  return !name.empty() && name.front() == '.' && is_valid_utf8(name);
}

// "." and ".." in the root's own path are navigation rather than folder names, so they do not
// hide the walk ("./ws" is walked like "ws"); every other component of the root counts.
bool root_is_hidden(std::string_view root) {
  bool hidden = false;
  path::for_each_component(root, [&](std::string_view component) {
    hidden = component != "." && component != ".." && is_hidden_name(component);
    return !hidden;
  });
  return hidden;
}

struct BufferedEntry {
  std::size_t offset;  // into Level::names
  std::size_t length;
  fs::FileType type;   // never Unknown: resolved while the handle was open
};

struct Level {
  Level(std::size_t entry_index, std::size_t depth, fs::Directory directory)
      : entry_index(entry_index), depth(depth), directory(std::move(directory)) {}

  std::size_t entry_index;  // the directory's own entry in the result
  std::size_t depth;
  std::optional<fs::Directory> directory;  // the open handle, if the level holds one
  bool buffered = false;                   // the rest of the listing is in `names`
  std::optional<fs::FileIdentity> identity;  // taken when buffered, to check a handle taken again
  std::string names;
  std::vector<BufferedEntry> pending;
  std::size_t next_pending = 0;
  std::size_t pending_directories = 0;

  // Closes the handle, first reading the rest of the listing into memory if that is not done
  // yet. Hidden names are left out and types resolved now, while the handle is open.
  void release_handle() {
    if (buffered) {
      directory.reset();  // a handle taken again: the listing is in memory already
      return;
    }
    identity = directory->identity();
    fs::DirectoryEntry entry;
    while (directory->next(entry)) {
      if (is_hidden_name(entry.name)) continue;
      const std::optional<fs::FileType> type = directory->entry_type(entry);
      if (!type) continue;  // vanished since the listing
      pending.push_back({names.size(), entry.name.size(), *type});
      if (*type == fs::FileType::Directory) ++pending_directories;
      names.append(entry.name);
    }
    directory.reset();
    buffered = true;
  }

  bool next(fs::DirectoryEntry& entry) {
    if (!buffered) return directory && directory->next(entry);
    if (next_pending >= pending.size()) return false;
    const BufferedEntry& b = pending[next_pending++];
    if (b.type == fs::FileType::Directory) --pending_directories;
    entry.name = std::string_view(names).substr(b.offset, b.length);
    entry.type = b.type;
    return true;
  }

  std::optional<fs::FileType> type_of(const fs::DirectoryEntry& entry) const {
    if (entry.type != fs::FileType::Unknown) return entry.type;
    if (!directory) return std::nullopt;
    return directory->entry_type(entry);
  }
};

// The part of `path` below `root`, or nothing when `path` is not `root` or below it.
std::optional<std::string_view> below_root(std::string_view root, std::string_view path) {
  if (!path.starts_with(root)) return std::nullopt;
  std::string_view rest = path.substr(root.size());
  if (rest.empty()) return rest;
  if (!root.ends_with('/') && rest.front() != '/') return std::nullopt;
  return rest;
}

// After the top level is finished: gives the level below it its handle again, if it had
// to close it, and keeps `first_open` (the lowest level holding a handle) in step.
void climb(std::vector<Level>& levels, std::size_t& first_open, std::string_view root,
           const std::vector<WalkEntry>& entries) {
  Level finished = std::move(levels.back());
  levels.pop_back();
  if (first_open > levels.size()) first_open = levels.size();
  if (levels.empty() || levels.back().directory) return;
  Level& parent = levels.back();
  std::optional<fs::Directory> reopened;
  if (finished.directory && parent.identity) {
    std::optional<fs::Directory> up = finished.directory->open_parent();
    if (up && up->identity() == parent.identity) reopened = std::move(up);
  }
  finished.directory.reset();
  // ".." no longer leads to the folder listed (the child was moved): open it by its path,
  // which is worth it only when a folder is still to be entered from it.
  if (!reopened && parent.pending_directories > 0) reopened = open_below(root, entries[parent.entry_index].path);
  if (!reopened) return;  // its remaining folders are dropped like unreadable ones
  parent.directory = std::move(reopened);
  first_open = levels.size() - 1;
}

}  // namespace

bool lies_below(std::string_view root, std::string_view path) { return below_root(root, path).has_value(); }

std::optional<fs::Directory> open_below(std::string_view root, std::string_view folder_path) {
  const std::optional<std::string_view> rest = below_root(root, folder_path);
  if (!rest) return std::nullopt;
  std::optional<fs::Directory> folder = fs::Directory::open(root);
  path::for_each_component(*rest, [&](std::string_view component) {
    if (folder) folder = folder->open_child(component);
    return folder.has_value();
  });
  return folder;
}

namespace {

// Takes the folder just listed (its entry at `entry_index`, open as `directory`) off the walk
// when it returns true: another thread walks it and its entries are put in place later.
using HandOut = std::function<bool(fs::Directory& directory, std::size_t entry_index, std::size_t depth)>;

// Pre-order walk of the folder `entries[first]` (open as `directory`, at `depth`), appending
// below it. `root` is the whole walk's root, for folders opened again by path.
void walk_subtree(std::string_view root, fs::Directory directory, std::size_t first, std::size_t depth,
                  std::vector<WalkEntry>& entries, const WalkObserver& observer, const HandOut& hand_out) {
  std::vector<Level> levels;
  levels.emplace_back(first, depth, std::move(directory));
  std::size_t first_open = 0;  // levels below this one hold no handle

  fs::DirectoryEntry entry;
  std::size_t looked_at = 0;
  std::size_t reported = entries.size();
  while (!levels.empty()) {
    if ((++looked_at & 255) == 0) {
      if (observer.entries) observer.entries->fetch_add(entries.size() - reported, std::memory_order_relaxed);
      reported = entries.size();
      if (observer.stop && observer.stop->load(std::memory_order_relaxed)) break;
    }
    Level& level = levels.back();
    if (!level.next(entry)) {
      climb(levels, first_open, root, entries);
      continue;
    }
    if (is_hidden_name(entry.name)) continue;

    const std::string& parent = entries[level.entry_index].path;
    std::string path;
    path.reserve(parent.size() + 1 + entry.name.size());
    path.append(parent);
    if (path.back() != '/') path.push_back('/');
    path.append(entry.name);

    const std::optional<fs::FileType> type = level.type_of(entry);
    if (!type) continue;  // vanished since the listing
    const std::size_t child_depth = level.depth + 1;
    if (*type != fs::FileType::Directory) {
      entries.push_back({std::move(path), *type, child_depth});
      continue;
    }

    if (levels.size() - first_open >= max_open_directories) {
      levels[first_open].release_handle();  // never the top level, so `level` and `entry` stay valid
      ++first_open;
    }
    // A folder that is no longer one, or has become a link, is dropped like an unreadable one.
    std::optional<fs::Directory> child = level.directory ? level.directory->open_child(entry.name) : std::nullopt;
    if (!child) continue;
    entries.push_back({std::move(path), fs::FileType::Directory, child_depth});
    if (hand_out && hand_out(*child, entries.size() - 1, child_depth)) continue;
    levels.emplace_back(entries.size() - 1, child_depth, std::move(*child));
  }
  if (observer.entries) observer.entries->fetch_add(entries.size() - reported, std::memory_order_relaxed);
}

// The root's own entry and handle, or nothing to walk below it.
std::optional<fs::Directory> start(std::string_view root, std::vector<WalkEntry>& entries) {
  if (root_is_hidden(root)) return std::nullopt;
  // The root alone follows a link: the caller names it on purpose.
  const std::optional<fs::FileType> root_type = fs::file_type(root, true);
  if (!root_type) return std::nullopt;
  if (*root_type != fs::FileType::Directory) {
    entries.push_back({std::string(root), *root_type, 0});
    return std::nullopt;
  }
  std::optional<fs::Directory> root_directory = fs::Directory::open(root);
  if (root_directory) entries.push_back({std::string(root), fs::FileType::Directory, 0});
  return root_directory;
}

// One folder handed out, and what its walk found: entries[0] is the folder itself, and each
// (k, task) of `handed_out` a folder at entries[k] whose entries another task holds.
struct Subtree {
  fs::Directory directory;
  std::size_t depth;
  std::vector<WalkEntry> entries;
  std::vector<std::pair<std::size_t, std::size_t>> handed_out;
};

}  // namespace

std::vector<WalkEntry> walk(std::string_view root) { return walk(root, WalkObserver{}); }

std::vector<WalkEntry> walk(std::string_view root, const WalkObserver& observer) {
  std::vector<WalkEntry> entries;
  std::optional<fs::Directory> directory = start(root, entries);
  if (directory) {
    if (observer.entries) observer.entries->fetch_add(1, std::memory_order_relaxed);
    walk_subtree(root, std::move(*directory), 0, 0, entries, observer, {});
  }
  return entries;
}

std::vector<WalkEntry> walk_in_parallel(std::string_view root, const WalkObserver& observer, unsigned threads,
                                        const RunConcurrently& run) {
  std::vector<WalkEntry> entries;
  std::optional<fs::Directory> directory = start(root, entries);
  if (!directory) return entries;
  if (observer.entries) observer.entries->fetch_add(1, std::memory_order_relaxed);

  // Tasks live in a deque (stable addresses); a folder is handed out only while fewer than two
  // per thread wait, which bounds the open handles to 10 per thread plus the waiting ones.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Subtree> tasks;
  std::vector<std::size_t> waiting;  // indices into tasks, taken from the back
  std::size_t unfinished = 1;
  bool failed = false;
  std::exception_ptr error;
  const std::size_t most_waiting = 2 * std::max(1u, threads);
  tasks.push_back({std::move(*directory), 0, {entries[0]}, {}});
  waiting.push_back(0);

  auto work = [&](std::size_t) {
    for (;;) {
      std::size_t task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return failed || unfinished == 0 || !waiting.empty(); });
        if (failed || waiting.empty()) return;
        task = waiting.back();
        waiting.pop_back();
      }
      Subtree* subtree;
      {
        std::lock_guard<std::mutex> lock(mutex);
        subtree = &tasks[task];
      }
      try {
        const HandOut hand_out = [&](fs::Directory& child, std::size_t entry_index, std::size_t depth) {
          std::lock_guard<std::mutex> lock(mutex);
          if (waiting.size() >= most_waiting) return false;
          tasks.push_back({std::move(child), depth, {subtree->entries[entry_index]}, {}});
          subtree->handed_out.emplace_back(entry_index, tasks.size() - 1);
          waiting.push_back(tasks.size() - 1);
          ++unfinished;
          changed.notify_one();
          return true;
        };
        walk_subtree(root, std::move(subtree->directory), 0, subtree->depth, subtree->entries, observer, hand_out);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed) error = std::current_exception();
        failed = true;
        changed.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (--unfinished == 0) changed.notify_all();
    }
  };
  run(std::max(1u, threads), work);
  if (error) std::rethrow_exception(error);
  if (observer.stop && observer.stop->load()) return entries;

  // Stitched in order: each handed-out folder's entries follow its own entry.
  entries.clear();
  struct Cursor {
    std::size_t task, next, handed;  // the next entry and the next handed-out folder of `task`
  };
  // A handed-out folder's own entry (its entries[0]) is in its parent's list already: start at 1.
  std::vector<Cursor> stack{{0, 0, 0}};
  while (!stack.empty()) {
    Cursor& at = stack.back();
    Subtree& t = tasks[at.task];
    if (at.next >= t.entries.size()) {
      std::vector<WalkEntry>().swap(t.entries);
      stack.pop_back();
      continue;
    }
    const std::size_t k = at.next++;
    entries.push_back(std::move(t.entries[k]));
    if (at.handed < t.handed_out.size() && t.handed_out[at.handed].first == k) {
      const std::size_t child = t.handed_out[at.handed++].second;
      stack.push_back({child, 1, 0});
    }
  }
  return entries;
}

}  // namespace quorin_project_detector::utils::walk
