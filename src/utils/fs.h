#pragma once
// The one place that calls the operating system's file functions. Read-only. A path that holds
// a NUL byte names no file: every operation treats it as missing.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A directory stream, closed on destruction. Entries come in the order the system lists them,
// without "." and "..".
class DirectoryStream {
 public:
  static std::optional<DirectoryStream> open(std::string_view path);
  DirectoryStream(DirectoryStream&& other) noexcept : dir_(other.dir_) { other.dir_ = nullptr; }
  DirectoryStream& operator=(DirectoryStream&& other) noexcept;
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream();

  // False at the end or on a read error.
  bool next(DirectoryEntry& entry);

 private:
  explicit DirectoryStream(DIR* dir) : dir_(dir) {}
  DIR* dir_;
};

// The entry's type, asking the file system (without following links) only when the listing
// did not say.
std::optional<FileType> entry_type(const DirectoryEntry& entry, std::string_view entry_path);

}  // namespace quorin_project_detector::utils::fs
