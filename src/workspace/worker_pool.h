#pragma once
// A fixed set of worker threads that run the items of one batch at a time, for the index build.
// The thread that hands in a batch waits for it (waking up at a fixed interval to report
// progress) and never runs items itself. The first exception thrown by an item stops the batch
// and is rethrown to the caller; a stop request ends the batch after the items under way.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin_project_detector::workspace {

class WorkerPool {
 public:
  // Starts `threads` workers (at least one). `stop` is read between items.
  WorkerPool(unsigned threads, const std::atomic<bool>& stop);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // joins every worker

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Runs item(i) for every i below `count` on the workers and waits; `tick` runs on the calling
  // thread about every `interval` meanwhile. Returns false when the batch was stopped.
  bool run(std::size_t count, const std::function<void(std::size_t)>& item,
           const std::function<void()>& tick = {}, std::chrono::milliseconds interval = std::chrono::milliseconds(50));

 private:
  void work();

  struct Batch {
    const std::function<void(std::size_t)>* item;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::size_t busy = 0;  // workers inside the batch; guarded by mutex_
    std::exception_ptr error;
  };

  const std::atomic<bool>& stop_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool quit_ = false;
  std::size_t generation_ = 0;
  Batch* batch_ = nullptr;  // the batch under way; a worker joins it only under mutex_
};

}  // namespace quorin_project_detector::workspace
