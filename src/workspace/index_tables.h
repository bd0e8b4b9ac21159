#pragma once
// The flat form of a workspace index: one table of unsigned 32-bit columns per kind of record
// and one string table. lib/workspace/layout.js reads exactly this layout; keep the two in step.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorin_project_detector::workspace {

namespace layout {
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr std::size_t kProjectStride = 3;    // folder, module start, module count
inline constexpr std::size_t kModuleStride = 5;     // project, name, folder, product start, product count
inline constexpr std::size_t kProductStride = 4;    // module, name, resource start, resource count
inline constexpr std::size_t kResourceStride = 2;   // product, root
inline constexpr std::size_t kRootStride = 4;       // folder, exists, directory start, directory count
// root, folder, name, special (0 qualifiers, 1 base, 2 rawfile, 3 resfile), qualifier start,
// qualifier count, element directory (string or kNone), file start, file count
inline constexpr std::size_t kDirectoryStride = 9;
inline constexpr std::size_t kQualifierStride = 2;  // type, value
inline constexpr std::size_t kFileStride = 4;       // directory, path, entry start, entry count
// byte start, byte end, code-point start, code-point end, then line, UTF-16, UTF-8 and code-point
// columns of the start and of the end
inline constexpr std::size_t kSpanStride = 12;
inline constexpr std::size_t kEntryStride = 4 + 2 * kSpanStride;  // file, type, name, value, name span, value span
inline constexpr std::size_t kTextFileStride = 1;   // path
inline constexpr std::size_t kTypeStride = 3;       // type, order start, order count
// One row per distinct (type row, name text) in ORDER: name string id, order start. Each entry
// row's run number is in a column of its own (entry_runs).
inline constexpr std::size_t kNameRunStride = 2;
}  // namespace layout

// Leaves the elements that resize() adds uninitialised: the big tables are filled in parallel
// right after they are sized, and a serial zero fill would first touch every page on one thread.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// One table: rows of unsigned 32-bit columns, one after the other.
using Column = std::vector<uint32_t, UninitialisedAllocator<uint32_t>>;
using Bytes = std::vector<char, UninitialisedAllocator<char>>;

// Strings as UTF-8 bytes with offsets; `intern` gives equal texts one id.
class StringTable {
 public:
  StringTable();
  StringTable(StringTable&&) noexcept = default;
  StringTable& operator=(StringTable&&) noexcept = default;

  uint32_t intern(std::string_view text);
  // A new id for `text`, equal texts or not: for texts nobody compares by id (values, paths).
  uint32_t append(std::string_view text);
  std::string_view at(uint32_t id) const { return storage_->at(id); }
  // The ids `intern` gave, in no particular order.
  std::vector<uint32_t> interned() const { return {ids_.begin(), ids_.end()}; }
  std::size_t size() const { return storage_->offsets.size() - 1; }

  // Room for about `count` strings of `bytes` bytes in all.
  void reserve(std::size_t count, std::size_t bytes);

  // Makes an empty table a copy of another's strings (`offsets` from 0 to the end of `bytes`),
  // `interned` among them counting as interned. False, and the table left empty, when two of
  // those have the same text.
  bool adopt(std::span<const uint8_t> bytes, std::span<const uint32_t> offsets, std::span<const uint32_t> interned);
  // Counts the strings `ids` as interned where no equal text is yet.
  void intern_existing(std::span<const uint32_t> ids);

  Bytes& bytes() { return storage_->bytes; }
  Column& offsets() { return storage_->offsets; }

 private:
  // On the heap, so that the set's hash and equality keep pointing at it when the table moves.
  struct Storage {
    Bytes bytes;
    Column offsets{0};
    std::string_view at(uint32_t id) const { return std::string_view(bytes.data() + offsets[id], offsets[id + 1] - offsets[id]); }
  };
  struct Hash {
    const Storage* storage;
    std::size_t operator()(uint32_t id) const { return std::hash<std::string_view>()(storage->at(id)); }
  };
  struct Equal {
    const Storage* storage;
    bool operator()(uint32_t a, uint32_t b) const { return storage->at(a) == storage->at(b); }
  };

  std::unique_ptr<Storage> storage_;
  std::unordered_set<uint32_t, Hash, Equal> ids_;
};

struct IndexTables {
  Column projects, modules, products, resources, roots, directories, qualifiers, files, entries, text_files, types, order;
  Column name_runs, entry_runs;
  // The folders the walk entered and the build profiles it found (string ids); not part of the
  // table layout above.
  Column folders, profiles;
  // Built with a previous index: five per file row (found, device, inode, size, mtime in ns), the
  // stamp of each element file as it was listed.
  std::vector<uint64_t> file_stamps;
  StringTable strings;
  // Milliseconds the build spent in its stages: walk, profiles, element files, tables. For the
  // benchmarks; not part of the layout.
  std::vector<double> timings;
};

// Runs item(i) for every i below count, perhaps on other threads; false when stopped.
using ParallelFor = std::function<bool(std::size_t count, const std::function<void(std::size_t)>& item)>;
bool run_serially(std::size_t count, const std::function<void(std::size_t)>& item);

// Sorts the entries by element type, then name (both in byte order), then table order, into
// `order`, fills `types` with each distinct type's range of `order`, and `name_runs` and
// `entry_runs` with the runs of one type and name text. False when stopped.
bool sort_entries(IndexTables& tables, const ParallelFor& parallel = run_serially);

}  // namespace quorin_project_detector::workspace
