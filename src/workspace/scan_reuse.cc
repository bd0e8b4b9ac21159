/*
 * Checks the tables of a previous index once, then answers from them which element files are
 * unchanged and supplies their entries without a new scan. Listing a folder sends each file either
 * to reuse or to a fresh read. Reused rows reach the new index in one of two ways: as a block with
 * its own texts, or copied straight into the entries table when the new string table began as a
 * copy of the old one and the ids still hold.
 */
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

// The accessors do no range checks of their own, so everything they will index is checked here
// first. The map's keys are views into the caller's string bytes, which must therefore outlive
// this object.
PreviousScans::PreviousScans(const PreviousScansInput& input) : input_(input) {
  const auto& offsets = input.string_offsets;
  // Together with the ascending order checked next, a first offset of 0 and a last one within the
  // bytes keep every string inside the buffer.
  require(!offsets.empty() && offsets.front() == 0 && offsets.back() <= input.string_bytes.size(), "string offsets");
  for (std::size_t i = 1; i < offsets.size(); ++i) require(offsets[i - 1] <= offsets[i], "string offsets");
  require(input.files.size() % layout::kFileStride == 0, "files");
  require(input.entries.size() % layout::kEntryStride == 0, "entries");
  require(input.stamps.size() == input.reusable_files.size() * 4, "stamps");
  const std::size_t files = input.files.size() / layout::kFileStride;
  const std::size_t entries = input.entries.size() / layout::kEntryStride;
  const std::size_t strings = string_count();
  by_path_.reserve(input.reusable_files.size());
  std::vector<uint8_t> seen(strings, 0);
  for (std::size_t k = 0; k < input.reusable_files.size(); ++k) {
    const uint32_t file = input.reusable_files[k];
    require(file < files, "a file row");
    const uint32_t path = input.files[file * layout::kFileStride + 1];
    require(path < strings, "a path");
    // Widened to 64 bits so that the sum cannot wrap: start 4294967295 with count 2 gives
    // 4294967297 and is refused, where 32 bits would give 1 and pass.
    const uint64_t start = entry_start(file), count = entry_count(file);
    require(start + count <= entries, "a file's entries");
    for (uint64_t e = start; e < start + count; ++e) {
      const std::span<const uint32_t> row = entry_row(static_cast<uint32_t>(e));
      require(row[1] < strings && row[2] < strings && row[3] < strings, "an entry's strings");
      // Types and names repeat across entries, so `seen` lets each id be listed and its bytes
      // counted once, while value bytes are added for every entry.
      for (const uint32_t id : {row[1], row[2]}) {
        if (seen[id]) continue;
        seen[id] = 1;
        type_and_name_ids_.push_back(id);
        used_bytes_ += offsets[id + 1] - offsets[id];
      }
      used_bytes_ += offsets[row[3] + 1] - offsets[row[3]];
    }
    // A file without entries is read again: it may have been unreadable, and a change of its
    // permissions leaves its stamp as it was.
    if (count == 0) continue;
    const uint64_t* s = &input.stamps[k * 4];
    // If a path occurs twice, emplace keeps the first row.
    by_path_.emplace(string(path), Known{file, utils::fs::FileStamp{s[0], s[1], s[2], s[3]}});
  }
  // Checked here because intern_paths later passes these ids on unchecked.
  for (const uint32_t id : input.paths) require(id < strings, "a path");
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

// Rebuilds the block from copied texts, so it doesn't depend on the ids of the previous string
// table. Each entry adds type, name and value in that order: "string", "app" and "Hi" as the first
// entry give the offsets 0, 6, 9, 11.
EntryBlock previous_entry_block(const PreviousScans& previous, uint32_t file, std::string path) {
  const uint32_t start = previous.entry_start(file);
  const uint32_t count = previous.entry_count(file);
  std::vector<uint32_t> rows(std::size_t{count} * layout::kEntryStride, 0);
  std::string texts;
  std::vector<uint32_t> offsets;
  offsets.reserve(std::size_t{count} * 3 + 1);
  offsets.push_back(0);
  for (uint32_t k = 0; k < count; ++k) {
    const std::span<const uint32_t> row = previous.entry_row(start + k);
    // The file, type, name and value columns are the placing's; the spans stay as they were.
    std::copy(row.begin() + 4, row.end(), rows.begin() + std::size_t{k} * layout::kEntryStride + 4);
    for (const uint32_t id : {row[1], row[2], row[3]}) {
      texts.append(previous.string(id));
      offsets.push_back(static_cast<uint32_t>(texts.size()));
    }
  }
  return make_entry_block_from_rows(std::move(path), std::move(rows), std::move(texts), std::move(offsets));
}

bool place_taken_over_entries(IndexTables& t, const PreviousScans& previous, std::span<const uint32_t> previous_file_of_row,
                              const ParallelFor& parallel) {
  using layout::kEntryStride;
  using layout::kFileStride;
  const std::size_t files = previous_file_of_row.size();
  // Running totals, with one extra element for the end: files with 2, 0 and 3 entries give 0, 2,
  // 2, 5. Each file thus has its own range, which lets the copies run in parallel without locking.
  std::vector<std::size_t> start(files + 1, 0);
  for (std::size_t f = 0; f < files; ++f) {
    const uint32_t from = previous_file_of_row[f];
    start[f + 1] = start[f] + (from != layout::kNone ? previous.entry_count(from) : t.files[f * kFileStride + 3]);
  }
  Column entries;
  entries.resize(start[files] * kEntryStride);  // not filled: each file's rows are written in parallel
  if (!parallel(files, [&](std::size_t f) {
        const uint32_t from = previous_file_of_row[f];
        // Rows already placed are still found through the old start in t.files, so that column
        // must not change until all copies are done.
        const uint32_t* rows = from != layout::kNone ? previous.entry_row(previous.entry_start(from)).data()
                                                     : t.entries.data() + std::size_t{t.files[f * kFileStride + 2]} * kEntryStride;
        uint32_t* to = entries.data() + start[f] * kEntryStride;
        const std::size_t count = start[f + 1] - start[f];
        if (count > 0) std::copy(rows, rows + count * kEntryStride, to);
        // The first column holds the file row, which may differ from the one in the source; the
        // string ids stay as copied.
        for (std::size_t k = 0; k < count; ++k) to[k * kEntryStride] = static_cast<uint32_t>(f);
      })) {
    // Nothing in `t` has been changed yet, so a stopped run leaves its tables as they were.
    return false;
  }
  for (std::size_t f = 0; f < files; ++f) {
    t.files[f * kFileStride + 2] = static_cast<uint32_t>(start[f]);
    t.files[f * kFileStride + 3] = static_cast<uint32_t>(start[f + 1] - start[f]);
  }
  t.entries = std::move(entries);
  return true;
}

void reuse_or_read_element_files(
    const std::shared_ptr<const element_directory::ElementDirectory>& element, const PreviousScans& previous,
    const std::function<void(std::string path, uint32_t previous_file, const utils::fs::FileStamp& stamp)>& reused,
    const std::function<void(const files::element_json_file::ElementJsonFile&, const std::optional<utils::fs::FileStamp>& stamp)>& read) {
  namespace ejf = files::element_json_file;
  ejf::for_each_element_json_file(element, [&](const utils::fs::Directory& folder, std::string_view name, const std::string& path) {
    // Taken over only where the file's path in the index is its listed path (a name that is not
    // UTF-8 is read by another path: such a file is read again).
    const std::optional<utils::fs::FileStamp> stamp = folder.child_stamp(name);
    if (stamp) {
      if (const std::optional<uint32_t> row = previous.unchanged(path, *stamp)) {
        if (utils::is_valid_utf8(path) && utils::uri::Uri::file(path).fs_path_text() == path) {
          reused(path, *row, *stamp);
          return;
        }
      }
    }
    // Reached when there is no stamp, no matching row or a path that doesn't survive the round
    // trip. A file that yields nothing here goes to neither callback.
    if (std::optional<ejf::ElementJsonFile> file = ejf::read_listed_file(element, folder, name, path)) read(*file, stamp);
  });
}

}  // namespace quorin_project_detector::workspace
