#pragma once
// Memory for the blocks of rows that live only until the tables are assembled. While a
// ChunkScope is active on a thread, buffers come from 8 MiB mappings shared by all threads of
// its ChunkPool, and a mapping is unmapped as soon as the last buffer in it is freed: blocks
// copied into the tables in the order they were made give their pages back while the tables
// grow, which keeps a build's peak near the size of the tables rather than twice it. Elsewhere
// buffers come from operator new.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace quorin_project_detector::workspace {

namespace chunks {
struct Chunk;
}

// The mappings of one build. Thread-safe; a buffer may outlive its pool.
class ChunkPool {
 public:
  ChunkPool() = default;
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;
  ~ChunkPool() { retire(); }

  void* allocate(std::size_t bytes);
  // Lets go of the mapping being filled: it goes once its buffers are freed.
  void retire();

 private:
  std::mutex mutex_;
  chunks::Chunk* current_ = nullptr;
};

// Routes this thread's PageAllocator buffers to `pool` while it lives.
class ChunkScope {
 public:
  explicit ChunkScope(ChunkPool& pool);
  ~ChunkScope();
  ChunkScope(const ChunkScope&) = delete;
  ChunkScope& operator=(const ChunkScope&) = delete;

 private:
  ChunkPool* previous_;
};

namespace chunks {
void* allocate(std::size_t bytes);
void deallocate(void* p) noexcept;
}  // namespace chunks

template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(chunks::allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { chunks::deallocate(p); }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace quorin_project_detector::workspace
