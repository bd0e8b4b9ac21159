#pragma once
// What a new build takes over from the index it replaces: the entry rows of every element file
// whose stamp (device, inode, size, modification time) is the one it had when it was scanned.
// A change of the tree's shape (a build profile edited, a folder made or removed) then costs the
// walk and the profiles, and reads again only the files that changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "element_directory.h"
#include "files/element_json_file.h"
#include "utils/fs.h"
#include "workspace/entry_blocks.h"
#include "workspace/index_tables.h"

namespace quorin_project_detector::workspace {

// The previous index's string table and its files and entries tables (laid out as IndexTables),
// and the file rows that may be taken over, each with its stamp as of its scan. Views only: the
// caller keeps the memory alive and unchanged while a build uses them.
struct PreviousScansInput {
  std::span<const uint8_t> string_bytes;
  std::span<const uint32_t> string_offsets;
  std::span<const uint32_t> files;
  std::span<const uint32_t> entries;
  std::span<const uint32_t> reusable_files;
  std::span<const uint64_t> stamps;  // four per reusable file: device, inode, size, mtime in ns
  std::span<const uint32_t> paths;   // the ids of its paths (files, folders, ...), each text once
};

class PreviousScans {
 public:
  // Throws std::invalid_argument when the tables do not hold together (a row, a string id or an
  // offset out of range), so that a bad input can never make the build read outside them.
  explicit PreviousScans(const PreviousScansInput& input);

  // The previous file row of `path`, when its stamp now is the one it was scanned with.
  std::optional<uint32_t> unchanged(std::string_view path, const utils::fs::FileStamp& now) const;

  uint32_t entry_start(uint32_t file) const { return input_.files[file * layout::kFileStride + 2]; }
  uint32_t entry_count(uint32_t file) const { return input_.files[file * layout::kFileStride + 3]; }
  std::size_t string_count() const { return input_.string_offsets.size() - 1; }
  std::string_view string(uint32_t id) const;
  std::span<const uint32_t> entry_row(uint32_t entry) const {
    return input_.entries.subspan(std::size_t{entry} * layout::kEntryStride, layout::kEntryStride);
  }

  // Whether a new build should start its string table as a copy of this one, so that the entry
  // rows taken over keep their ids and are copied as they are: while the strings those rows use
  // are at least a quarter of the table (the rest, mostly paths of earlier builds, is dropped by
  // the next build that does not copy).
  bool takes_over_strings() const { return input_.string_bytes.size() <= 4 * used_bytes_; }
  // Starts `strings` (empty) as that copy; false when that cannot be done.
  bool copy_strings(StringTable& strings) const {
    return strings.adopt(input_.string_bytes, input_.string_offsets, type_and_name_ids_);
  }
  // Then, once the entries are placed: the previous paths count as interned, so that the paths
  // of the new build use them again.
  void intern_paths(StringTable& strings) const { strings.intern_existing(input_.paths); }

 private:
  struct Known {
    uint32_t file;
    utils::fs::FileStamp stamp;
  };
  PreviousScansInput input_;
  std::unordered_map<std::string_view, Known> by_path_;
  std::vector<uint32_t> type_and_name_ids_;  // the distinct ids of the entries that may be taken over
  std::size_t used_bytes_ = 0;               // the bytes of the strings those entries use
};

// The entries of previous file row `file` as a block, as the scan of the unchanged file gives it.
EntryBlock previous_entry_block(const PreviousScans& previous, uint32_t file, std::string path);

// With the string table copied from `previous` (PreviousScans::copy_strings): puts the entries of
// every file row whose `previous_file_of_row` is not layout::kNone in place, copied from that
// previous file row, between the entries already placed for the other rows, all in file order;
// every file row's entry start and count are set. False when stopped.
bool place_taken_over_entries(IndexTables& tables, const PreviousScans& previous, std::span<const uint32_t> previous_file_of_row,
                              const ParallelFor& parallel);

// Lists `element` as find_element_json_files does, in the same order; a file unchanged since
// `previous` scanned it goes to `reused(path, previous row, stamp)` without being read, every
// other one is read and goes to `read(file, stamp)`, its stamp taken before it was read (nothing
// when that failed).
void reuse_or_read_element_files(
    const std::shared_ptr<const element_directory::ElementDirectory>& element, const PreviousScans& previous,
    const std::function<void(std::string path, uint32_t previous_file, const utils::fs::FileStamp& stamp)>& reused,
    const std::function<void(const files::element_json_file::ElementJsonFile&, const std::optional<utils::fs::FileStamp>& stamp)>& read);

}  // namespace quorin_project_detector::workspace
