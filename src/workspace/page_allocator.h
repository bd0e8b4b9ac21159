#pragma once
// An allocator that maps large buffers from the system and unmaps them when freed, so that
// their memory leaves the process at once instead of staying in malloc's arenas. For the
// blocks of rows that live only until the tables are assembled: each block freed as it is
// copied into place gives its pages back while the tables grow, which keeps the build's
// peak near the size of the tables rather than twice it.
#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

namespace quorin_project_detector::workspace {

template <class T>
struct PageAllocator {
  using value_type = T;
  // Smaller buffers come from operator new: a mapping costs a system call and whole pages.
  static constexpr std::size_t kMappedFrom = 16 * 1024;

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) return static_cast<T*>(::operator new(bytes));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) {
      ::operator delete(p);
    } else {
      munmap(p, bytes);
    }
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace quorin_project_detector::workspace
