#include "workspace/scan_reuse.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "utils/unicode.h"
#include "utils/uri.h"

namespace quorin_project_detector::workspace {

namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("the previous index is malformed: ") + what);
}

}  // namespace

PreviousScans::PreviousScans(const PreviousScansInput& input) : input_(input) {
  const auto& offsets = input.string_offsets;
  require(!offsets.empty() && offsets.front() == 0 && offsets.back() <= input.string_bytes.size(), "string offsets");
  for (std::size_t i = 1; i < offsets.size(); ++i) require(offsets[i - 1] <= offsets[i], "string offsets");
  require(input.files.size() % layout::kFileStride == 0, "files");
  require(input.entries.size() % layout::kEntryStride == 0, "entries");
  require(input.stamps.size() == input.reusable_files.size() * 4, "stamps");
  const std::size_t files = input.files.size() / layout::kFileStride;
  const std::size_t entries = input.entries.size() / layout::kEntryStride;
  require(input.order.size() == entries, "order");
  for (const uint32_t e : input.order) require(e < entries, "order");
  const std::size_t strings = string_count();
  by_path_.reserve(input.reusable_files.size());
  for (std::size_t k = 0; k < input.reusable_files.size(); ++k) {
    const uint32_t file = input.reusable_files[k];
    require(file < files, "a file row");
    const uint32_t path = input.files[file * layout::kFileStride + 1];
    require(path < strings, "a path");
    const uint64_t start = entry_start(file), count = entry_count(file);
    require(start + count <= entries, "a file's entries");
    for (uint64_t e = start; e < start + count; ++e) {
      const std::span<const uint32_t> row = entry_row(static_cast<uint32_t>(e));
      require(row[1] < strings && row[2] < strings && (row[3] < strings || row[3] == layout::kNone), "an entry's strings");
    }
    // A file without entries is read again: it may have been unreadable, and a change of its
    // permissions leaves its stamp as it was.
    if (count == 0) continue;
    const uint64_t* s = &input.stamps[k * 4];
    by_path_.emplace(string(path), Known{file, utils::fs::FileStamp{s[0], s[1], s[2], s[3]}});
  }
}

std::string_view PreviousScans::string(uint32_t id) const {
  const auto& offsets = input_.string_offsets;
  return std::string_view(reinterpret_cast<const char*>(input_.string_bytes.data()) + offsets[id], offsets[id + 1] - offsets[id]);
}

std::optional<uint32_t> PreviousScans::unchanged(std::string_view path, const utils::fs::FileStamp& now) const {
  const auto it = by_path_.find(path);
  if (it == by_path_.end() || !(it->second.stamp == now)) return std::nullopt;
  return it->second.file;
}

ReusedEntries::ReusedEntries(const PreviousScans& previous, StringTable& strings)
    : previous_(previous),
      strings_(strings),
      interned_(previous.string_count(), layout::kNone),
      moved_(previous.entry_total(), layout::kNone) {}

void ReusedEntries::append(std::vector<uint32_t>& entries, uint32_t file, uint32_t previous_file) {
  const uint32_t start = previous_.entry_start(previous_file);
  const uint32_t count = previous_.entry_count(previous_file);
  if (count > 0) {
    if (start < last_start_) in_order_ = false;
    last_start_ = start;
  }
  for (uint32_t e = start; e < start + count; ++e) {
    moved_[e] = static_cast<uint32_t>(entries.size() / layout::kEntryStride);
    const std::span<const uint32_t> row = previous_.entry_row(e);
    auto interned = [&](uint32_t id) {
      uint32_t& to = interned_[id];
      if (to == layout::kNone) to = strings_.intern(previous_.string(id));
      return to;
    };
    const uint32_t type = interned(row[1]);
    const uint32_t name = interned(row[2]);
    const uint32_t value = row[3] == layout::kNone ? layout::kNone : strings_.append(previous_.string(row[3]));
    entries.insert(entries.end(), {file, type, name, value});
    entries.insert(entries.end(), row.begin() + 4, row.end());  // the spans
  }
}

void ReusedEntries::sort_entries(IndexTables& t) const {
  using layout::kEntryStride;
  const std::size_t count = t.entries.size() / kEntryStride;
  const StringTable& strings = t.strings;
  auto type_of = [&](uint32_t e) { return t.entries[std::size_t{e} * kEntryStride + 1]; };
  auto name_of = [&](uint32_t e) { return t.entries[std::size_t{e} * kEntryStride + 2]; };

  // The entries taken over, in their previous order. Equal keys keep their previous relative
  // order, which is their new table order unless files changed places: then each run of equal
  // keys is put in table order.
  std::vector<uint32_t> kept;
  kept.reserve(count);
  std::vector<uint8_t> is_kept(count, 0);
  for (const uint32_t e : previous_.order()) {
    if (moved_[e] != layout::kNone) {
      kept.push_back(moved_[e]);
      is_kept[moved_[e]] = 1;
    }
  }
  if (!in_order_) {
    for (std::size_t run = 0; run < kept.size();) {
      std::size_t end = run + 1;
      while (end < kept.size() && type_of(kept[end]) == type_of(kept[run]) && name_of(kept[end]) == name_of(kept[run])) ++end;
      if (!std::is_sorted(kept.begin() + run, kept.begin() + end)) std::sort(kept.begin() + run, kept.begin() + end);
      run = end;
    }
  }

  // The entries scanned anew, sorted by (type, name, row) in byte order, each then put in its
  // place among the entries taken over.
  std::vector<uint32_t> fresh;
  for (uint32_t e = 0; e < count; ++e) {
    if (!is_kept[e]) fresh.push_back(e);
  }
  auto before = [&](uint32_t a, uint32_t b) {
    if (type_of(a) != type_of(b)) {
      const int c = strings.at(type_of(a)).compare(strings.at(type_of(b)));
      if (c != 0) return c < 0;
    }
    if (name_of(a) != name_of(b)) {
      const int c = strings.at(name_of(a)).compare(strings.at(name_of(b)));
      if (c != 0) return c < 0;
    }
    return a < b;
  };
  std::sort(fresh.begin(), fresh.end(), before);
  t.order.clear();
  t.order.reserve(count);
  auto from = kept.begin();
  for (const uint32_t e : fresh) {
    const auto at = std::lower_bound(from, kept.end(), e, before);
    t.order.insert(t.order.end(), from, at);
    t.order.push_back(e);
    from = at;
  }
  t.order.insert(t.order.end(), from, kept.end());

  // Each type's range of the order: the types in byte order, each as long as its entries.
  std::vector<uint32_t> types;
  std::vector<uint32_t> per_type(strings.size(), 0);
  for (std::size_t e = 0; e < count; ++e) {
    if (per_type[type_of(static_cast<uint32_t>(e))]++ == 0) types.push_back(type_of(static_cast<uint32_t>(e)));
  }
  std::sort(types.begin(), types.end(), [&](uint32_t a, uint32_t b) { return strings.at(a) < strings.at(b); });
  t.types.clear();
  uint32_t next = 0;
  for (const uint32_t type : types) {
    t.types.insert(t.types.end(), {type, next, per_type[type]});
    next += per_type[type];
  }
}

void reuse_or_read_element_files(const std::shared_ptr<const element_directory::ElementDirectory>& element,
                                 const PreviousScans& previous,
                                 const std::function<void(std::string path, uint32_t previous_file)>& reused,
                                 const std::function<void(const files::element_json_file::ElementJsonFile&)>& read) {
  namespace ejf = files::element_json_file;
  ejf::for_each_element_json_file(element, [&](const utils::fs::Directory& folder, std::string_view name, const std::string& path) {
    // Taken over only where the file's path in the index is its listed path (a name that is not
    // UTF-8 is read by another path: such a file is read again).
    if (const std::optional<utils::fs::FileStamp> stamp = folder.child_stamp(name)) {
      if (const std::optional<uint32_t> row = previous.unchanged(path, *stamp)) {
        if (utils::is_valid_utf8(path) && utils::uri::Uri::file(path).fs_path_text() == path) {
          reused(path, *row);
          return;
        }
      }
    }
    if (std::optional<ejf::ElementJsonFile> file = ejf::read_listed_file(element, folder, name, path)) read(*file);
  });
}

}  // namespace quorin_project_detector::workspace
