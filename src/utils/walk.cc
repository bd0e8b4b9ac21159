#include "utils/walk.h"

#include <optional>
#include <utility>

#include "utils/unicode.h"

// The walk keeps an explicit stack of directory levels instead of recursing, so a tree of any
// depth costs heap, not native stack. Only the top ten levels hold an open directory stream;
// when a deeper level needs one, the lowest level still streaming reads the rest of its
// listing into memory and closes its handle. Open levels therefore always form the top of the
// stack, and buffering is needed only in trees deeper than ten levels.

namespace quorin_project_detector::utils::walk {
namespace {

constexpr std::size_t kMaxOpenDirectories = 10;

// Names that hide a folder from the project search. A name that is not UTF-8 never hides.
bool is_hidden_name(std::string_view name) {
  if (name == "node_modules" || name == "qv_modules") return true;
  return !name.empty() && name.front() == '.' && is_valid_utf8(name);
}

// "." and ".." in the root's own path are navigation rather than folder names, so they do not
// hide the walk ("./ws" is walked like "ws"); every other component of the root counts.
bool root_is_hidden(std::string_view root) {
  std::size_t i = 0;
  while (i <= root.size()) {
    std::size_t slash = root.find('/', i);
    if (slash == std::string_view::npos) slash = root.size();
    const std::string_view component = root.substr(i, slash - i);
    i = slash + 1;
    if (component.empty() || component == "." || component == "..") continue;
    if (is_hidden_name(component)) return true;
  }
  return false;
}

struct BufferedEntry {
  std::size_t offset;  // into Level::names
  std::size_t length;
  fs::FileType type;
};

struct Level {
  std::size_t entry_index;  // the directory's own entry in the result
  std::size_t depth;
  std::optional<fs::DirectoryStream> stream;  // empty once buffered
  std::string names;                          // the buffered rest of the listing
  std::vector<BufferedEntry> buffered;
  std::size_t next_buffered = 0;

  // Reads the rest of the listing into memory and closes the handle.
  void buffer_rest() {
    fs::DirectoryEntry entry;
    while (stream->next(entry)) {
      buffered.push_back({names.size(), entry.name.size(), entry.type});
      names.append(entry.name);
    }
    stream.reset();
  }

  bool next(fs::DirectoryEntry& entry) {
    if (stream) return stream->next(entry);
    if (next_buffered >= buffered.size()) return false;
    const BufferedEntry& b = buffered[next_buffered++];
    entry.name = std::string_view(names).substr(b.offset, b.length);
    entry.type = b.type;
    return true;
  }
};

}  // namespace

std::vector<WalkEntry> walk(std::string_view root) {
  std::vector<WalkEntry> entries;
  if (root_is_hidden(root)) return entries;
  // The root alone follows a link: the caller names it on purpose.
  const std::optional<fs::FileType> root_type = fs::file_type(root, true);
  if (!root_type) return entries;
  if (*root_type != fs::FileType::Directory) {
    entries.push_back({std::string(root), *root_type, 0});
    return entries;
  }
  std::optional<fs::DirectoryStream> root_stream = fs::DirectoryStream::open(root);
  if (!root_stream) return entries;
  entries.push_back({std::string(root), fs::FileType::Directory, 0});

  std::vector<Level> levels;
  levels.push_back({0, 0, std::move(root_stream), {}, {}, 0});
  std::size_t first_open = 0;  // levels below this one are buffered

  fs::DirectoryEntry entry;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (!level.next(entry)) {
      levels.pop_back();
      if (first_open > levels.size()) first_open = levels.size();
      continue;
    }
    if (is_hidden_name(entry.name)) continue;

    const std::string& parent = entries[level.entry_index].path;
    std::string path;
    path.reserve(parent.size() + 1 + entry.name.size());
    path.append(parent);
    if (path.back() != '/') path.push_back('/');
    path.append(entry.name);

    const std::optional<fs::FileType> type = fs::entry_type(entry, path);
    if (!type) continue;  // vanished since the listing
    const std::size_t depth = level.depth + 1;
    if (*type != fs::FileType::Directory) {
      entries.push_back({std::move(path), *type, depth});
      continue;
    }

    if (levels.size() - first_open >= kMaxOpenDirectories) {
      levels[first_open].buffer_rest();  // `level` stays valid: no level is added yet
      ++first_open;
    }
    std::optional<fs::DirectoryStream> stream = fs::DirectoryStream::open(path);
    if (!stream) continue;  // unreadable: dropped like any entry that fails
    entries.push_back({std::move(path), fs::FileType::Directory, depth});
    levels.push_back({entries.size() - 1, depth, std::move(stream), {}, {}, 0});
  }
  return entries;
}

}  // namespace quorin_project_detector::utils::walk
