#pragma once
// Element files' entries on their way into the index tables. A worker turns each scanned file
// into an EntryBlock right away (so the file's text can be freed), and place_entry_blocks puts
// all blocks into the tables at once: the names and types interned in partitions by hash, the
// values and rows copied into place, each step spread over a pool.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "references/element_scan.h"
#include "workspace/index_tables.h"
#include "workspace/page_allocator.h"

namespace quorin_project_detector::workspace {

// One element file's entries: rows in the entries layout whose file column is 0 and whose
// type, name and value columns are left to place_entry_blocks, plus the three texts of every
// entry (without quotes) and the hashes of its type and name.
// What a block holds until it is placed lives in a build's chunks (see page_allocator.h).
template <class T>
using BlockVector = std::vector<T, PageAllocator<T>>;
using BlockText = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;

struct EntryBlock {
  std::string path;
  BlockVector<uint32_t> rows;
  BlockText texts;                 // type, name and value of entry 0, then of entry 1, ...
  BlockVector<uint32_t> offsets;   // into `texts`: 3 per entry, plus the end
  BlockVector<uint64_t> hashes;    // type and name of each entry
  // The slots (2 * entry + 0 for the type, + 1 for the name) grouped by the partition of their
  // hash: those of partition p are by_partition[partition_start[p] .. partition_start[p + 1]).
  BlockVector<uint32_t> by_partition;
  std::vector<uint32_t> partition_start;
  std::size_t value_bytes = 0;    // the values' bytes in all

  std::size_t count() const { return rows.size() / layout::kEntryStride; }
  std::string_view text(std::size_t slot) const {
    return std::string_view(texts).substr(offsets[slot], offsets[slot + 1] - offsets[slot]);
  }
};

// The block of one element file's scanned entries; `text` is the file's content.
EntryBlock make_entry_block(std::string path, std::string_view text, const std::vector<references::ScannedEntry>& entries);

// The block of entries given as rows (their span columns filled) with their texts (type, name
// and value of each entry, as in EntryBlock): entries taken over from an index made before.
EntryBlock make_entry_block_from_rows(std::string path, std::vector<uint32_t> rows, std::string texts, std::vector<uint32_t> offsets);

// Appends the entries of `blocks` (in this order) to `tables`, block i as the entries of file
// row `file_rows[i]`, whose entry start and count it sets. Types and names are interned (a text
// already interned in the string table keeps its id; these new ids are not known to later
// `intern` calls, so call this after the last of them); values get one string each. Every
// block is emptied. The result does not depend on how `parallel` spreads the work.
bool place_entry_blocks(IndexTables& tables, std::span<EntryBlock* const> blocks, std::span<const uint32_t> file_rows,
                        const ParallelFor& parallel);

}  // namespace quorin_project_detector::workspace
