#include "workspace/index_tables.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace quorin_project_detector::workspace {

StringTable::StringTable()
    : storage_(std::make_unique<Storage>()), ids_(0, Hash{storage_.get()}, Equal{storage_.get()}) {}

uint32_t StringTable::intern(std::string_view text) {
  // Append tentatively, look the new id up, and take the text back when it was there already.
  const uint32_t id = append(text);
  auto [it, inserted] = ids_.insert(id);
  if (!inserted) {
    storage_->offsets.pop_back();
    storage_->bytes.resize(storage_->offsets.back());
    return *it;
  }
  return id;
}

void StringTable::reserve(std::size_t count, std::size_t bytes) {
  storage_->offsets.reserve(count + 1);
  storage_->bytes.reserve(bytes);
  ids_.reserve(count / 2);
}

uint32_t StringTable::append(std::string_view text) {
  Storage& s = *storage_;
  if (s.bytes.size() + text.size() > 0xFFFFFFF0u) throw std::length_error("the index's strings exceed 4 GiB");
  const uint32_t id = static_cast<uint32_t>(s.offsets.size() - 1);
  s.bytes.append(text);
  s.offsets.push_back(static_cast<uint32_t>(s.bytes.size()));
  // Not in ids_ (intern adds it): a later intern of the same text gets an id of its own.
  return id;
}

void sort_entries(IndexTables& tables) {
  using layout::kEntryStride;
  const std::size_t count = tables.entries.size() / kEntryStride;
  const StringTable& strings = tables.strings;
  // Rank the distinct strings used as types and names once, then sort the entries on integers.
  std::vector<uint32_t> used;
  std::vector<uint8_t> seen(strings.size(), 0);
  for (std::size_t e = 0; e < count; ++e) {
    for (std::size_t column : {std::size_t{1}, std::size_t{2}}) {
      const uint32_t id = tables.entries[e * kEntryStride + column];
      if (!seen[id]) {
        seen[id] = 1;
        used.push_back(id);
      }
    }
  }
  std::sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) { return strings.at(a) < strings.at(b); });
  std::vector<uint32_t> rank(strings.size(), 0);
  for (uint32_t r = 0; r < used.size(); ++r) rank[used[r]] = r;

  struct Key {
    uint32_t type, name, entry;
  };
  std::vector<Key> keys(count);
  for (std::size_t e = 0; e < count; ++e) {
    keys[e] = {rank[tables.entries[e * kEntryStride + 1]], rank[tables.entries[e * kEntryStride + 2]], static_cast<uint32_t>(e)};
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.type != b.type) return a.type < b.type;
    if (a.name != b.name) return a.name < b.name;
    return a.entry < b.entry;
  });
  tables.order.resize(count);
  tables.types.clear();
  for (std::size_t k = 0; k < count; ++k) {
    const uint32_t e = keys[k].entry;
    tables.order[k] = e;
    const uint32_t type = tables.entries[e * kEntryStride + 1];
    if (!tables.types.empty() && tables.types[tables.types.size() - 3] == type) {
      ++tables.types.back();
    } else {
      tables.types.insert(tables.types.end(), {type, static_cast<uint32_t>(k), 1});
    }
  }
}

}  // namespace quorin_project_detector::workspace
