#include "workspace/worker_pool.h"

namespace quorin_project_detector::workspace {

WorkerPool::WorkerPool(unsigned threads, const std::atomic<bool>& stop) : stop_(stop) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (...) {
    // Could not start them all: stop those that did start, then report.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::work() {
  std::size_t seen = 0;
  for (;;) {
    Batch* batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || (generation_ != seen && batch_ != nullptr); });
      if (quit_) return;
      seen = generation_;
      batch = batch_;
      ++batch->busy;  // run() does not return (and free the batch) while busy
    }
    std::exception_ptr error;
    for (;;) {
      if (stop_.load(std::memory_order_relaxed) || batch->failed.load(std::memory_order_relaxed)) break;
      const std::size_t i = batch->next.fetch_add(1, std::memory_order_relaxed);
      if (i >= batch->count) break;
      try {
        (*batch->item)(i);
      } catch (...) {
        error = std::current_exception();
        batch->failed.store(true);
        break;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (error && !batch->error) batch->error = error;
      --batch->busy;
    }
    done_.notify_all();
  }
}

bool WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& item,
                     const std::function<void()>& tick, std::chrono::milliseconds interval) {
  if (count == 0) return !stop_.load();
  Batch batch;
  batch.item = &item;
  batch.count = count;
  std::unique_lock<std::mutex> lock(mutex_);
  batch_ = &batch;
  ++generation_;
  wake_.notify_all();
  // Done when no index is left to hand out (or the batch stopped) and no worker is inside it.
  auto finished = [&] {
    const bool drained = batch.next.load() >= count || stop_.load() || batch.failed.load();
    return drained && batch.busy == 0;
  };
  // Timed waits on the system clock: a steady-clock wait needs pthread_cond_clockwait, which
  // glibc has only from 2.30 on, and the prebuild loads on 2.28.
  while (!done_.wait_until(lock, std::chrono::system_clock::now() + interval, finished)) {
    if (tick) {
      lock.unlock();
      tick();
      lock.lock();
    }
  }
  batch_ = nullptr;  // a worker waking late finds no batch
  lock.unlock();
  if (batch.error) std::rethrow_exception(batch.error);
  return !stop_.load();
}

}  // namespace quorin_project_detector::workspace
