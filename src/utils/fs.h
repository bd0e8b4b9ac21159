#pragma once
// The one place that calls the operating system's file functions. Read-only. A path that holds
// a NUL byte names no file: every operation treats it as missing. Paths longer than the system
// takes in one call (PATH_MAX) are opened a piece at a time, with the same meaning.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorin_project_detector::utils::fs {

enum class FileType : uint8_t { Unknown, Regular, Directory, Symlink, Other };

// The type of the object at `path`, following symbolic links or not; nullopt when the query fails.
std::optional<FileType> file_type(std::string_view path, bool follow_links);

inline bool is_directory(std::string_view path) { return file_type(path, true) == FileType::Directory; }
inline bool is_regular_file(std::string_view path) { return file_type(path, true) == FileType::Regular; }

// The largest file that is read: far above any build profile or element file (those are
// kilobytes, rarely a few megabytes), low enough that one stray huge or sparse file cannot
// take the host's memory. A larger file is unreadable.
constexpr std::size_t max_file_size = std::size_t{64} << 20;  // 64 MiB

// The whole content of a regular file (links followed). Opened without blocking, so a FIFO or
// device never stalls the caller; anything but a regular file gives nullopt, and so does a
// file above max_file_size or one whose content cannot be allocated.
std::optional<std::string> read_regular_file(std::string_view path);

// As read_regular_file, and the bytes must be valid UTF-8.
std::optional<std::string> read_utf8_file(std::string_view path);

struct DirectoryEntry {
  std::string_view name;  // valid until the next call of next()
  FileType type;          // from the listing; Unknown when the file system did not say
};

// Which object a handle is open on, to tell whether a folder opened again is the one listed.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What tells whether a file changed since it was read: the object (device, inode), its size and
// its modification time in nanoseconds, as lstat gives them.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  uint64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the object at `path`, without following a link in its last component.
std::optional<FileStamp> file_stamp(std::string_view path);

// An open directory, closed on destruction: one handle that serves both its listing and the
// operations on its entries, which name the entry relative to the handle, so a folder renamed
// or replaced by a link meanwhile is never reached through the old path.
class Directory {
 public:
  // Follows links in `path`, as every path-based call does.
  static std::optional<Directory> open(std::string_view path);

  Directory(Directory&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), listing_(std::exchange(other.listing_, nullptr)) {}
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // The entry `name`, opened only when it is a directory and not a symbolic link.
  std::optional<Directory> open_child(std::string_view name) const;
  // The directory that holds this one ("..", which is never a link).
  std::optional<Directory> open_parent() const;
  std::optional<FileIdentity> identity() const;

  // The entry's type without following links, asking the file system only when the listing
  // did not say.
  std::optional<FileType> entry_type(const DirectoryEntry& entry) const;
  // The stamp of the entry `name`, without following a link.
  std::optional<FileStamp> child_stamp(std::string_view name) const;
  // The entry `name` read as a regular file of UTF-8 text, as read_utf8_file, except that a
  // symbolic link is not followed.
  std::optional<std::string> read_utf8_child(std::string_view name) const;

  // The next entry of the listing, in the order the system lists them, without "." and "..";
  // false at the end or on a read error.
  bool next(DirectoryEntry& entry);

 private:
  explicit Directory(int fd) : fd_(fd) {}
  void close();
  int fd_;
  DIR* listing_ = nullptr;  // made on the first next(); owns fd_ from then on
};

}  // namespace quorin_project_detector::utils::fs
