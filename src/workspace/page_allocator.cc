/*
 * Hands out buffers with a small header in front that records how each must be freed. The
 * thread-local pool set by ChunkScope decides where a new buffer comes from, but freeing reads
 * only the header, so it works on another thread or after the scope has ended. The count in a
 * mapping decides when it is unmapped.
 */
#include "workspace/page_allocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace quorin_project_detector::workspace {

namespace chunks {

constexpr std::size_t kChunkBytes = std::size_t{8} << 20;
constexpr std::size_t kHeader = 16;  // before every buffer: its chunk, or null for operator new

// At the start of its mapping. `users` counts the buffers in it, plus one while a pool fills it.
struct Chunk {
  std::atomic<std::size_t> users{1};
  std::size_t size = 0;
  std::size_t used = 0;
};

namespace {

// Rounded up so that headers and buffers fall on 16-byte boundaries: a 24-byte Chunk gives 32.
constexpr std::size_t chunk_start = (sizeof(Chunk) + kHeader - 1) / kHeader * kHeader;

Chunk* map_chunk(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  Chunk* chunk = new (p) Chunk;
  chunk->size = bytes;
  chunk->used = chunk_start;
  return chunk;
}

void release(Chunk* chunk) noexcept {
  if (chunk != nullptr && chunk->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Read before the unmapping, since the size lives inside the mapping itself.
    const std::size_t size = chunk->size;
    chunk->~Chunk();
    munmap(chunk, size);
  }
}

void* with_header(void* block, Chunk* chunk) {
  *static_cast<Chunk**>(block) = chunk;
  return static_cast<char*>(block) + kHeader;
}

thread_local ChunkPool* active_pool = nullptr;

}  // namespace

void* allocate(std::size_t bytes) {
  if (active_pool == nullptr) return with_header(::operator new(bytes + kHeader), nullptr);
  return active_pool->allocate(bytes);
}

void deallocate(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  Chunk* chunk = *static_cast<Chunk**>(block);
  if (chunk == nullptr) {
    ::operator delete(block);
  } else {
    release(chunk);
  }
}

}  // namespace chunks

void* ChunkPool::allocate(std::size_t bytes) {
  using namespace chunks;
  // Header plus buffer, rounded up to 16: 20 bytes need 36 and take 48.
  const std::size_t need = (bytes + kHeader + kHeader - 1) / kHeader * kHeader;
  if (need > kChunkBytes / 4) {
    // A mapping of its own, which goes with its one buffer.
    const std::size_t page = 4096;
    Chunk* own = map_chunk((chunk_start + need + page - 1) / page * page);
    // The initial count of 1 stands for the buffer here, as no pool holds this mapping.
    own->used += need;
    return with_header(reinterpret_cast<char*>(own) + chunk_start, own);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_ == nullptr || current_->used + need > current_->size) {
    // Mapped before the old one is released, so a throw leaves current_ usable.
    Chunk* fresh = map_chunk(kChunkBytes);
    release(current_);
    current_ = fresh;
  }
  void* block = reinterpret_cast<char*>(current_) + current_->used;
  current_->used += need;
  // Relaxed is enough: the pool's own count keeps the mapping alive under the lock.
  current_->users.fetch_add(1, std::memory_order_relaxed);
  return with_header(block, current_);
}

void ChunkPool::retire() {
  std::lock_guard<std::mutex> lock(mutex_);
  chunks::release(current_);
  current_ = nullptr;
}

// Remembering the previous pool lets scopes nest, provided they end in reverse order on the same
// thread.
ChunkScope::ChunkScope(ChunkPool& pool) : previous_(chunks::active_pool) { chunks::active_pool = &pool; }
ChunkScope::~ChunkScope() { chunks::active_pool = previous_; }

}  // namespace quorin_project_detector::workspace
