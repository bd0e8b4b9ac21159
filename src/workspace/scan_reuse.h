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
  std::span<const uint32_t> order;  // the entries sorted as sort_entries sorts them
  std::span<const uint32_t> reusable_files;
  std::span<const uint64_t> stamps;  // four per reusable file: device, inode, size, mtime in ns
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
  std::size_t entry_total() const { return input_.entries.size() / layout::kEntryStride; }
  std::span<const uint32_t> order() const { return input_.order; }

 private:
  struct Known {
    uint32_t file;
    utils::fs::FileStamp stamp;
  };
  PreviousScansInput input_;
  std::unordered_map<std::string_view, Known> by_path_;
};

// Copies previous entry rows into a new index, giving each previous string one id in `strings`:
// types and names interned (the new index's own scans intern theirs), values appended.
class ReusedEntries {
 public:
  ReusedEntries(const PreviousScans& previous, StringTable& strings);
  // Appends the entries of previous file row `previous_file` as entries of file row `file`.
  void append(std::vector<uint32_t>& entries, uint32_t file, uint32_t previous_file);

  // Fills `order` and `types` of the new index exactly as sort_entries does, from the previous
  // order of the entries taken over merged with the sorted entries scanned anew.
  void sort_entries(IndexTables& tables) const;

 private:
  const PreviousScans& previous_;
  StringTable& strings_;
  std::vector<uint32_t> interned_;  // previous id → new id, layout::kNone until first used
  std::vector<uint32_t> moved_;     // previous entry → its row in the new index, or layout::kNone
  // Whether the files taken over come in their previous order (then so do their entries).
  bool in_order_ = true;
  uint32_t last_start_ = 0;
};

// Lists `element` as find_element_json_files does, in the same order; a file unchanged since
// `previous` scanned it goes to `reused(path, previous row)` without being read, every other one
// is read and goes to `read(file)`.
void reuse_or_read_element_files(const std::shared_ptr<const element_directory::ElementDirectory>& element,
                                 const PreviousScans& previous,
                                 const std::function<void(std::string path, uint32_t previous_file)>& reused,
                                 const std::function<void(const files::element_json_file::ElementJsonFile&)>& read);

}  // namespace quorin_project_detector::workspace
