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

bool StringTable::adopt(std::span<const uint8_t> bytes, std::span<const uint32_t> offsets, std::span<const uint32_t> interned) {
  storage_->bytes.assign(bytes.begin(), bytes.end());
  storage_->offsets.assign(offsets.begin(), offsets.end());
  ids_.reserve(interned.size());
  for (const uint32_t id : interned) {
    if (!ids_.insert(id).second) {
      ids_.clear();
      storage_->bytes.clear();
      storage_->offsets.assign(1, 0);
      return false;
    }
  }
  return true;
}

void StringTable::intern_existing(std::span<const uint32_t> ids) {
  ids_.reserve(ids_.size() + ids.size());
  for (const uint32_t id : ids) ids_.insert(id);
}

uint32_t StringTable::append(std::string_view text) {
  Storage& s = *storage_;
  if (s.bytes.size() + text.size() > 0xFFFFFFF0u) throw std::length_error("the index's strings exceed 4 GiB");
  const uint32_t id = static_cast<uint32_t>(s.offsets.size() - 1);
  s.bytes.insert(s.bytes.end(), text.begin(), text.end());
  s.offsets.push_back(static_cast<uint32_t>(s.bytes.size()));
  // Not in ids_ (intern adds it): a later intern of the same text gets an id of its own.
  return id;
}

bool run_serially(std::size_t count, const std::function<void(std::size_t)>& item) {
  for (std::size_t i = 0; i < count; ++i) item(i);
  return true;
}

namespace {

// Sorts `items` in a fixed number of pieces on `parallel`, then merges neighbouring pieces
// until one is left.
template <class T, class Less>
bool sort_in_pieces(std::vector<T>& items, Less less, const ParallelFor& parallel) {
  constexpr std::size_t kPieces = 16;
  const std::size_t n = items.size();
  if (n < 8192) {
    std::sort(items.begin(), items.end(), less);
    return true;
  }
  std::vector<std::size_t> bounds(kPieces + 1);
  for (std::size_t i = 0; i <= kPieces; ++i) bounds[i] = n * i / kPieces;
  auto at = [&](std::size_t piece) { return items.begin() + static_cast<std::ptrdiff_t>(bounds[std::min(piece, kPieces)]); };
  if (!parallel(kPieces, [&](std::size_t i) { std::sort(at(i), at(i + 1), less); })) return false;
  for (std::size_t width = 1; width < kPieces; width *= 2) {
    if (!parallel(kPieces / (2 * width), [&](std::size_t m) {
          const std::size_t first = 2 * width * m;
          std::inplace_merge(at(first), at(first + width), at(first + 2 * width), less);
        })) {
      return false;
    }
  }
  return true;
}

// Cuts each type's range of ORDER into runs of one name text. `name_rank` is each entry row's
// name as a rank among `by_text` (string ids in byte order of their texts): equal texts under
// two ids have neighbouring ranks, so only a change of rank needs a look at the bytes.
void mark_name_runs(IndexTables& t, const std::vector<uint32_t>& name_rank, const std::vector<uint32_t>& by_text) {
  const std::size_t count = t.order.size();
  t.name_runs.clear();
  t.entry_runs.resize(count);
  for (std::size_t row = 0; row < t.types.size(); row += layout::kTypeStride) {
    const std::size_t start = t.types[row + 1];
    const std::size_t end = start + t.types[row + 2];
    uint32_t previous = 0;
    for (std::size_t k = start; k < end; ++k) {
      const uint32_t e = t.order[k];
      const uint32_t rank = name_rank[e];
      if (k == start || (rank != previous && t.strings.at(by_text[rank]) != t.strings.at(by_text[previous]))) {
        t.name_runs.insert(t.name_runs.end(), {by_text[rank], static_cast<uint32_t>(k)});
      }
      previous = rank;
      t.entry_runs[e] = static_cast<uint32_t>(t.name_runs.size() / layout::kNameRunStride - 1);
    }
  }
}

}  // namespace

bool sort_entries(IndexTables& tables, const ParallelFor& parallel) {
  using layout::kEntryStride;
  const std::size_t count = tables.entries.size() / kEntryStride;
  const StringTable& strings = tables.strings;
  // The two columns apart first: the rows are wide, and the sorts below visit them in
  // random order.
  std::vector<uint32_t> type_of(count), name_of(count);
  constexpr std::size_t kChunk = 16384;
  if (!parallel((count + kChunk - 1) / kChunk, [&](std::size_t c) {
        for (std::size_t e = c * kChunk; e < std::min(count, (c + 1) * kChunk); ++e) {
          type_of[e] = tables.entries[e * kEntryStride + 1];
          name_of[e] = tables.entries[e * kEntryStride + 2];
        }
      })) {
    return false;
  }
  // Rank the distinct strings used as types and names once, then sort the entries on integers.
  std::vector<uint32_t> used;
  {
    std::vector<uint8_t> seen(strings.size(), 0);
    for (const std::vector<uint32_t>* column : {&type_of, &name_of}) {
      for (uint32_t id : *column) {
        if (!seen[id]) {
          seen[id] = 1;
          used.push_back(id);
        }
      }
    }
  }
  if (!sort_in_pieces(used, [&](uint32_t a, uint32_t b) { return strings.at(a) < strings.at(b); }, parallel)) return false;
  {
    std::vector<uint32_t> rank(strings.size(), 0);
    for (uint32_t r = 0; r < used.size(); ++r) rank[used[r]] = r;
    for (uint32_t& id : type_of) id = rank[id];
    for (uint32_t& id : name_of) id = rank[id];
  }

  // Counting sorts, by name and then by type: both stable, so entries of one type and name
  // keep the table's order.
  std::vector<uint32_t> next(used.size() + 1);
  auto counting_sort = [&](const std::vector<uint32_t>& rank_of, const uint32_t* source, std::vector<uint32_t>& out) {
    std::fill(next.begin(), next.end(), 0);
    for (uint32_t r : rank_of) ++next[r + 1];
    for (std::size_t r = 1; r < next.size(); ++r) next[r] += next[r - 1];
    for (std::size_t k = 0; k < count; ++k) {
      const uint32_t e = source ? source[k] : static_cast<uint32_t>(k);
      out[next[rank_of[e]]++] = e;
    }
  };
  std::vector<uint32_t> by_name(count), order(count);
  counting_sort(name_of, nullptr, by_name);
  counting_sort(type_of, by_name.data(), order);
  tables.order.assign(order.begin(), order.end());
  tables.types.clear();
  for (std::size_t k = 0; k < count; ++k) {
    const uint32_t type = used[type_of[order[k]]];
    if (!tables.types.empty() && tables.types[tables.types.size() - 3] == type) {
      ++tables.types.back();
    } else {
      tables.types.insert(tables.types.end(), {type, static_cast<uint32_t>(k), 1});
    }
  }
  mark_name_runs(tables, name_of, used);
  return true;
}

}  // namespace quorin_project_detector::workspace
