#include "utils/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "utils/unicode.h"

namespace quorin_project_detector::utils::fs {
namespace {

// The longest path one system call takes, its terminating NUL excluded.
constexpr std::size_t max_path_piece = PATH_MAX - 1;

FileType from_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Symlink;
  return FileType::Other;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // The handle for *at calls: this one, or the working directory when none is open.
  int at() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool names_no_file(std::string_view path) { return path.empty() || path.find('\0') != std::string_view::npos; }

// Opens the folder `path`, following links as the whole path would, a piece of at most
// max_path_piece bytes at a time (each piece cut at a "/"). The kernel resolves a piece
// relative to the folder of the one before exactly as it would resolve the whole path.
std::optional<FileDescriptor> open_folder_by_pieces(std::string_view path) {
  FileDescriptor current;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.size();
    if (end - i > max_path_piece) {
      end = path.rfind('/', i + max_path_piece);
      if (end == std::string_view::npos || end <= i) return std::nullopt;  // one name longer than a call takes
    }
    const std::string piece(path.substr(i, end - i));
    FileDescriptor next(::openat(current.at(), piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (next.get() < 0) return std::nullopt;
    current = std::move(next);
    i = end;
    while (i < path.size() && path[i] == '/') ++i;
  }
  return current;
}

// A path as a folder handle and a name relative to it: the working directory and the whole
// path when one call takes it; otherwise the folder of its last component, opened by pieces.
struct Anchored {
  FileDescriptor folder;
  std::string name;
};

std::optional<Anchored> anchor(std::string_view path) {
  if (names_no_file(path)) return std::nullopt;
  if (path.size() <= max_path_piece) return Anchored{FileDescriptor(), std::string(path)};
  // The last component keeps its trailing "/", which means "a directory" as in the whole path.
  std::size_t last = path.find_last_not_of('/');
  std::size_t slash = last == std::string_view::npos ? std::string_view::npos : path.rfind('/', last);
  if (slash == std::string_view::npos) return Anchored{FileDescriptor(), std::string(path)};  // fails as too long
  std::optional<FileDescriptor> folder = open_folder_by_pieces(path.substr(0, slash == 0 ? 1 : slash));
  if (!folder) return std::nullopt;
  return Anchored{std::move(*folder), std::string(path.substr(slash + 1))};
}

std::optional<FileType> stat_type(int folder, const char* name, bool follow_links) {
  struct stat st;
  if (::fstatat(folder, name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return from_mode(st.st_mode);
}

// Opened without blocking, so a FIFO or device never stalls the caller; only a regular file
// is then read.
constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::optional<std::string> read_open_file(const FileDescriptor& fd) {
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // A regular file never blocks; clear the flag so reads behave as usual.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_file_size) return std::nullopt;
  // The size can change while the file is read (or be reported as 0, as some file systems do):
  // at most one byte past the bound is read, which shows that the file is too large.
  try {
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const std::size_t room = max_file_size + 1 - content.size();
      ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, room));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      content.append(buffer, static_cast<std::size_t>(n));
      if (content.size() > max_file_size) return std::nullopt;
    }
    return content;
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // too large for the memory at hand: unreadable, like any other failure
  }
}

std::optional<std::string> valid_utf8(std::optional<std::string> content) {
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  return content;
}

// A single entry name: a relative lookup of anything else could leave the folder.
// lstat's view of `name` relative to `folder`; the time as signed nanoseconds wrapped to 64 bits.
std::optional<FileStamp> stamp_at(int folder, const char* name) {
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  const int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                   static_cast<uint64_t>(ns)};
}

bool is_entry_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<FileType> file_type(std::string_view path, bool follow_links) {
  std::optional<Anchored> anchored = anchor(path);
  if (!anchored) return std::nullopt;
  return stat_type(anchored->folder.at(), anchored->name.c_str(), follow_links);
}

std::optional<FileStamp> file_stamp(std::string_view path) {
  std::optional<Anchored> anchored = anchor(path);
  if (!anchored) return std::nullopt;
  return stamp_at(anchored->folder.at(), anchored->name.c_str());
}

std::optional<std::string> read_regular_file(std::string_view path) {
  std::optional<Anchored> anchored = anchor(path);
  if (!anchored) return std::nullopt;
  return read_open_file(FileDescriptor(::openat(anchored->folder.at(), anchored->name.c_str(), read_flags)));
}

std::optional<std::string> read_utf8_file(std::string_view path) { return valid_utf8(read_regular_file(path)); }

std::optional<Directory> Directory::open(std::string_view path) {
  if (names_no_file(path)) return std::nullopt;
  if (path.size() > max_path_piece) {
    std::optional<FileDescriptor> fd = open_folder_by_pieces(path);
    if (!fd) return std::nullopt;
    return Directory(fd->release());
  }
  const std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    listing_ = std::exchange(other.listing_, nullptr);
  }
  return *this;
}

Directory::~Directory() { close(); }

void Directory::close() {
  if (listing_ != nullptr) {
    ::closedir(listing_);  // closes fd_ too
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  listing_ = nullptr;
  fd_ = -1;
}

std::optional<Directory> Directory::open_child(std::string_view name) const {
  if (fd_ < 0 || !is_entry_name(name)) return std::nullopt;
  const std::string n(name);
  int fd = ::openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
}

std::optional<Directory> Directory::open_parent() const {
  if (fd_ < 0) return std::nullopt;
  int fd = ::openat(fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
}

std::optional<FileIdentity> Directory::identity() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileType> Directory::entry_type(const DirectoryEntry& entry) const {
  if (entry.type != FileType::Unknown) return entry.type;
  if (fd_ < 0 || !is_entry_name(entry.name)) return std::nullopt;
  return stat_type(fd_, std::string(entry.name).c_str(), false);
}

std::optional<FileStamp> Directory::child_stamp(std::string_view name) const {
  if (fd_ < 0 || !is_entry_name(name)) return std::nullopt;
  return stamp_at(fd_, std::string(name).c_str());
}

std::optional<std::string> Directory::read_utf8_child(std::string_view name) const {
  if (fd_ < 0 || !is_entry_name(name)) return std::nullopt;
  const std::string n(name);
  return valid_utf8(read_open_file(FileDescriptor(::openat(fd_, n.c_str(), read_flags | O_NOFOLLOW))));
}

bool Directory::next(DirectoryEntry& entry) {
  if (fd_ < 0) return false;
  if (listing_ == nullptr) {
    listing_ = ::fdopendir(fd_);
    if (listing_ == nullptr) return false;
  }
  for (;;) {
    errno = 0;
    struct dirent* d = ::readdir(listing_);
    if (d == nullptr) return false;
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    entry.name = std::string_view(name);
    switch (d->d_type) {
      case DT_REG: entry.type = FileType::Regular; break;
      case DT_DIR: entry.type = FileType::Directory; break;
      case DT_LNK: entry.type = FileType::Symlink; break;
      case DT_UNKNOWN: entry.type = FileType::Unknown; break;
      default: entry.type = FileType::Other; break;
    }
    return true;
  }
}

}  // namespace quorin_project_detector::utils::fs
