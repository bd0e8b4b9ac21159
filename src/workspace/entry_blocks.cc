/*
 * Turns scanned entries into self-contained blocks and later moves many blocks into the index
 * tables at once. Making a block works out the editor positions of its spans, copies its texts and
 * groups its type and name slots by hash partition. Placing takes three parallel passes: number
 * the distinct texts of each partition, give the new ones ids and bytes, then copy rows and
 * values. The partitions hold views into the blocks, so the blocks' texts must stay in place until
 * the second pass has ended.
 */
#include "workspace/entry_blocks.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

#include "references/element_json_file_reference.h"
#include "workspace/editor_positions.h"

namespace quorin_project_detector::workspace {
namespace {

using references::ScannedEntry;
using references::TextRange;

std::string_view cut(std::string_view text, TextRange range) { return text.substr(range.offset, range.length); }

// Writes the span columns (name, then value) of every entry's row, from one pass over the text.
void write_spans(std::string_view text, const std::vector<ScannedEntry>& entries, BlockVector<uint32_t>& rows) {
  // The four offsets of each entry, in entry order: usually ascending already (entries in text
  // order, each name before its value), so that position k belongs to offset k.
  std::vector<uint32_t> offsets;
  offsets.reserve(entries.size() * 4);
  for (const ScannedEntry& e : entries) {
    offsets.insert(offsets.end(), {e.name.offset, e.name.offset + e.name.length, e.value.offset, e.value.offset + e.value.length});
  }
  const bool ascending = std::is_sorted(offsets.begin(), offsets.end());
  std::vector<uint32_t> sorted;
  if (!ascending) {
    // Each distinct offset is kept once here, and `at` finds it again by binary search: offsets
    // {8, 12, 2, 5} are sorted to {2, 5, 8, 12}, so k = 0 looks up 8 and gets position 2.
    sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  }
  const std::vector<EditorPosition> positions = editor_positions(text, ascending ? offsets : sorted);
  auto at = [&](std::size_t k) -> const EditorPosition& {
    if (ascending) return positions[k];
    return positions[std::lower_bound(sorted.begin(), sorted.end(), offsets[k]) - sorted.begin()];
  };
  // `k` is the index of the range's start offset and k + 1 that of its end. The code-point bounds
  // come from the scan, not from the positions, and the order of the row has to match the span
  // layout.
  auto span = [&](uint32_t* out, std::size_t k, TextRange range, uint32_t cp_start, uint32_t cp_end) {
    const EditorPosition& a = at(k);
    const EditorPosition& b = at(k + 1);
    const std::array<uint32_t, layout::kSpanStride> row{range.offset, range.offset + range.length, cp_start, cp_end,
                                                        a.line, a.utf16, a.utf8, a.utf32, b.line, b.utf16, b.utf8, b.utf32};
    std::copy(row.begin(), row.end(), out);
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ScannedEntry& e = entries[i];
    uint32_t* row = rows.data() + i * layout::kEntryStride;
    // Each entry owns four offsets: entry 2 has its name at k = 8 and 9 and its value at 10 and
    // 11. Columns 0 to 3 stay 0 here and are filled when the block is placed.
    span(row + 4, 4 * i, e.name, e.name_start, e.name_end);
    span(row + 4 + layout::kSpanStride, 4 * i + 2, e.value, e.value_start, e.value_end);
  }
}

// The top five bits of a hash pick one of 32 partitions, so a hash beginning with 0x88 goes to 17;
// the table inside a partition uses the low bits.
constexpr unsigned kPartitionBits = 5;
constexpr std::size_t kPartitions = std::size_t{1} << kPartitionBits;
// Fixed, so that the ids do not depend on the number of threads.
std::size_t partition_of(uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - kPartitionBits)); }

// The distinct types and names whose hash falls in one partition, numbered in the order the
// blocks first name them (an open-addressing table of those numbers).
struct Partition {
  std::vector<uint32_t> slots = std::vector<uint32_t>(1024, 0);  // number + 1; 0 is empty
  std::vector<uint64_t> hashes;
  std::vector<std::string_view> texts;  // into the blocks
  std::vector<uint32_t> ids;            // the string id of each number
  std::vector<uint32_t> fresh;          // the numbers whose text the string table lacks
  std::size_t fresh_bytes = 0;

  // Probes linearly from the hash's low bits. An empty slot ends the search, and there is one
  // because the table is kept at most half full. `known` is only read, as several partitions may
  // search it at the same time. A text found there takes its old id at once; any other gets kNone
  // and joins `fresh`.
  uint32_t number_of(uint64_t hash, std::string_view text, const std::unordered_map<std::string_view, uint32_t>& known) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    for (; slots[i] != 0; i = (i + 1) & mask) {
      const uint32_t n = slots[i] - 1;
      if (hashes[n] == hash && texts[n] == text) return n;
    }
    const uint32_t n = static_cast<uint32_t>(texts.size());
    hashes.push_back(hash);
    texts.push_back(text);
    const auto it = known.find(text);
    ids.push_back(it == known.end() ? layout::kNone : it->second);
    if (it == known.end()) {
      fresh.push_back(n);
      fresh_bytes += text.size();
    }
    slots[i] = n + 1;
    // With 1024 slots the 513th text triggers the doubling. `i` no longer fits the table
    // afterwards, so the slot is set before.
    if (texts.size() * 2 > slots.size()) grow();
    return n;
  }

  void grow() {
    std::vector<uint32_t>(slots.size() * 2, 0).swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (uint32_t n = 0; n < texts.size(); ++n) {
      std::size_t i = hashes[n] & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = n + 1;
    }
  }
};

// The hashes of the types and names, the values' bytes, and the slots by partition.
void index_texts(EntryBlock& block) {
  const std::hash<std::string_view> hash;
  block.hashes.reserve(block.count() * 2);
  for (std::size_t k = 0; k < block.count(); ++k) {
    block.hashes.insert(block.hashes.end(), {hash(block.text(k * 3)), hash(block.text(k * 3 + 1))});
    block.value_bytes += block.text(k * 3 + 2).size();
  }
  // A counting sort: counts are stored one place ahead, so that the running sum turns them into
  // starts. Slots 0, 1, 2 in partitions 2, 0, 2 give the starts 0, 1, 1, 3 and by_partition {1, 0,
  // 2}. Slots of one partition stay in ascending order, on which the numbering by first appearance
  // depends.
  block.partition_start.assign(kPartitions + 1, 0);
  for (uint64_t h : block.hashes) ++block.partition_start[partition_of(h) + 1];
  for (std::size_t p = 0; p < kPartitions; ++p) block.partition_start[p + 1] += block.partition_start[p];
  block.by_partition.resize(block.hashes.size());
  std::vector<uint32_t> next(block.partition_start.begin(), block.partition_start.end() - 1);
  for (uint32_t slot = 0; slot < block.hashes.size(); ++slot) block.by_partition[next[partition_of(block.hashes[slot])]++] = slot;
}

template <class Vector>
void release(Vector& v) {
  Vector().swap(v);
}

}  // namespace

EntryBlock make_entry_block(std::string path, std::string_view text, const std::vector<ScannedEntry>& entries) {
  using references::element_json_file_reference::without_quotes;
  EntryBlock block;
  block.path = std::move(path);
  block.rows.assign(entries.size() * layout::kEntryStride, 0);
  write_spans(text, entries, block.rows);
  block.offsets.reserve(entries.size() * 3 + 1);
  block.offsets.push_back(0);
  std::size_t bytes = 0;
  for (const ScannedEntry& e : entries) bytes += e.element_type.length + e.name.length + e.value.length;
  block.texts.reserve(bytes);
  for (const ScannedEntry& e : entries) {
    for (std::string_view part : {without_quotes(cut(text, e.element_type)), without_quotes(cut(text, e.name)), without_quotes(cut(text, e.value))}) {
      block.texts.append(part);
      block.offsets.push_back(static_cast<uint32_t>(block.texts.size()));
    }
  }
  index_texts(block);
  return block;
}

// The vectors are copied, not moved, because those of the block use another allocator type.
// Placing overwrites columns 0 to 3, so the ids in the given rows do not matter.
EntryBlock make_entry_block_from_rows(std::string path, std::vector<uint32_t> rows, std::string texts, std::vector<uint32_t> offsets) {
  EntryBlock block;
  block.path = std::move(path);
  block.rows.assign(rows.begin(), rows.end());
  block.texts.assign(texts.begin(), texts.end());
  block.offsets.assign(offsets.begin(), offsets.end());
  index_texts(block);
  return block;
}


// Returns false as soon as a pass reports false. After the first pass the tables are still
// untouched; after a later one they are partly filled and must be dropped. Each element of
// `file_rows` names a row that already exists in `tables.files`.
bool place_entry_blocks(IndexTables& tables, std::span<EntryBlock* const> blocks, std::span<const uint32_t> file_rows,
                        const ParallelFor& parallel) {
  using layout::kEntryStride;
  StringTable& strings = tables.strings;

  // Where each block's entries and values go.
  std::vector<std::size_t> entry_start(blocks.size() + 1, 0), value_byte_start(blocks.size() + 1, 0);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    entry_start[i + 1] = entry_start[i] + blocks[i]->count();
    value_byte_start[i + 1] = value_byte_start[i] + blocks[i]->value_bytes;
  }
  const std::size_t entry_count = entry_start.back();
  const std::size_t first_entry = tables.entries.size() / kEntryStride;

  // Types and names: each partition numbers its texts, writing the numbers into the rows. A text
  // interned before keeps its id.
  std::unordered_map<std::string_view, uint32_t> known;
  // These views point into the string table's own bytes, so the map must not be used once those
  // are resized below; only the first pass consults it.
  for (uint32_t id : strings.interned()) known.emplace(strings.at(id), id);
  std::vector<Partition> partitions(kPartitions);
  if (!parallel(kPartitions, [&](std::size_t p) {
        Partition& part = partitions[p];
        for (EntryBlock* block : blocks) {
          for (uint32_t k = block->partition_start[p]; k < block->partition_start[p + 1]; ++k) {
            const uint32_t slot = block->by_partition[k];
            const std::size_t entry = slot / 2, column = slot % 2;
            // For now the cell holds a number local to its partition. The last pass finds the
            // partition again from the same hash and turns the number into an id.
            block->rows[entry * kEntryStride + 1 + column] = part.number_of(block->hashes[slot], block->text(entry * 3 + column), known);
          }
        }
      })) {
    return false;
  }

  // New ids: the partitions' fresh texts in partition order, then one value per entry.
  std::vector<uint32_t> first_id(kPartitions + 1);
  std::vector<std::size_t> first_byte(kPartitions + 1);
  // With 10 strings in the table and 2 and 3 fresh texts in the first two partitions, first_id
  // begins 10, 12, 15.
  first_id[0] = static_cast<uint32_t>(strings.size());
  first_byte[0] = strings.bytes().size();
  for (std::size_t p = 0; p < kPartitions; ++p) {
    first_id[p + 1] = first_id[p] + static_cast<uint32_t>(partitions[p].fresh.size());
    first_byte[p + 1] = first_byte[p] + partitions[p].fresh_bytes;
  }
  const std::size_t first_value_byte = first_byte[kPartitions];
  const std::size_t id_count = std::size_t{first_id[kPartitions]} + entry_count;
  // Offsets and ids are stored in 32 bits. The check comes before the tables are resized, so the
  // throw leaves them as they were.
  if (first_value_byte + value_byte_start.back() > 0xFFFFFFF0u || id_count > 0xFFFFFFF0u) {
    throw std::length_error("the index's strings exceed 4 GiB");
  }
  const uint32_t first_value_id = first_id[kPartitions];
  // All growth happens here, before the workers start, because they write through iterators and
  // pointers that a reallocation would invalidate.
  strings.bytes().resize(first_value_byte + value_byte_start.back());
  strings.offsets().resize(id_count + 1);
  tables.entries.resize((first_entry + entry_count) * kEntryStride);

  if (!parallel(kPartitions, [&](std::size_t p) {
        Partition& part = partitions[p];
        uint32_t id = first_id[p];
        std::size_t byte = first_byte[p];
        for (uint32_t n : part.fresh) {
          std::copy(part.texts[n].begin(), part.texts[n].end(), strings.bytes().begin() + byte);
          byte += part.texts[n].size();
          // Only the end of a string is written. Its start is the end of the id before it, which
          // is already there or is written by the partition holding that id.
          strings.offsets()[id + 1] = static_cast<uint32_t>(byte);
          part.ids[n] = id++;
        }
      })) {
    return false;
  }

  // The rows and values, block by block; each block is freed once it is in place.
  if (!parallel(blocks.size(), [&](std::size_t i) {
        EntryBlock& block = *blocks[i];
        const std::size_t entry = first_entry + entry_start[i];
        std::size_t byte = first_value_byte + value_byte_start[i];
        for (std::size_t k = 0; k < block.count(); ++k) {
          const uint32_t* from = block.rows.data() + k * kEntryStride;
          uint32_t* to = tables.entries.data() + (entry + k) * kEntryStride;
          std::copy(from, from + kEntryStride, to);
          to[0] = file_rows[i];
          to[1] = partitions[partition_of(block.hashes[k * 2])].ids[from[1]];
          to[2] = partitions[partition_of(block.hashes[k * 2 + 1])].ids[from[2]];
          // Values are not interned: their ids follow the order of the entries, so entry_start 5
          // and k = 2 give first_value_id + 7.
          const uint32_t value_id = first_value_id + static_cast<uint32_t>(entry_start[i] + k);
          to[3] = value_id;
          const std::string_view value = block.text(k * 3 + 2);
          std::copy(value.begin(), value.end(), strings.bytes().begin() + byte);
          byte += value.size();
          strings.offsets()[value_id + 1] = static_cast<uint32_t>(byte);
        }
        uint32_t* file = tables.files.data() + std::size_t{file_rows[i]} * layout::kFileStride;
        file[2] = static_cast<uint32_t>(entry);
        file[3] = static_cast<uint32_t>(block.count());
        // The release comes last because count() is derived from the rows and the loop above reads
        // the texts. The path is kept, as Builder::run still holds views of it.
        release(block.rows);
        release(block.offsets);
        release(block.hashes);
        release(block.by_partition);
        release(block.partition_start);
        release(block.texts);
      })) {
    return false;
  }
  return true;
}

}  // namespace quorin_project_detector::workspace
