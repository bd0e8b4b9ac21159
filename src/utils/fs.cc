#include "utils/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "utils/unicode.h"

namespace quorin_project_detector::utils::fs {
namespace {

// The path as a C string, or nullopt when it holds a NUL (a C API would silently cut it there
// and name another file).
std::optional<std::string> c_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

FileType from_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Symlink;
  return FileType::Other;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<FileType> file_type(std::string_view path, bool follow_links) {
  auto p = c_path(path);
  if (!p) return std::nullopt;
  struct stat st;
  int rc = follow_links ? ::stat(p->c_str(), &st) : ::lstat(p->c_str(), &st);
  if (rc != 0) return std::nullopt;
  return from_mode(st.st_mode);
}

std::optional<std::string> read_regular_file(std::string_view path) {
  auto p = c_path(path);
  if (!p) return std::nullopt;
  FileDescriptor fd(::open(p->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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

std::optional<std::string> read_utf8_file(std::string_view path) {
  auto content = read_regular_file(path);
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  return content;
}

std::optional<DirectoryStream> DirectoryStream::open(std::string_view path) {
  auto p = c_path(path);
  if (!p) return std::nullopt;
  DIR* dir = ::opendir(p->c_str());
  if (dir == nullptr) return std::nullopt;
  return DirectoryStream(dir);
}

DirectoryStream& DirectoryStream::operator=(DirectoryStream&& other) noexcept {
  if (this != &other) {
    if (dir_ != nullptr) ::closedir(dir_);
    dir_ = other.dir_;
    other.dir_ = nullptr;
  }
  return *this;
}

DirectoryStream::~DirectoryStream() {
  if (dir_ != nullptr) ::closedir(dir_);
}

bool DirectoryStream::next(DirectoryEntry& entry) {
  if (dir_ == nullptr) return false;
  for (;;) {
    errno = 0;
    struct dirent* d = ::readdir(dir_);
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

std::optional<FileType> entry_type(const DirectoryEntry& entry, std::string_view entry_path) {
  if (entry.type != FileType::Unknown) return entry.type;
  return file_type(entry_path, false);
}

}  // namespace quorin_project_detector::utils::fs
