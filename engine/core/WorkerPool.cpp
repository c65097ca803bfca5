#include "engine/core/WorkerPool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/Processors.h"

namespace TarnwickEngine {
namespace {

std::mutex sharedMutex;
std::shared_ptr<WorkerPool>& SharedPool() {
  // Destroyed at exit (or when the library is unloaded), which joins the
  // threads before their code goes away.
  static std::shared_ptr<WorkerPool> pool;
  return pool;
}

void Run(const WorkerPool::Task& task) noexcept {
  try {
    task();
  } catch (...) {
    // Tasks catch their own failures; nothing may end a worker.
  }
}

}  // namespace

std::size_t WorkerPool::WorkersFor(std::size_t processors) noexcept {
  return processors <= 1 ? 0 : std::min(processors, kMaxWorkers);
}

std::shared_ptr<WorkerPool> WorkerPool::Shared() {
  const std::lock_guard lock(sharedMutex);
  std::shared_ptr<WorkerPool>& pool = SharedPool();
  if (pool == nullptr) pool = std::make_shared<WorkerPool>(WorkersFor(Platform::AllowedProcessorCount()));
  return pool;
}

void WorkerPool::ReleaseShared() noexcept {
  std::shared_ptr<WorkerPool> released;
  {
    const std::lock_guard lock(sharedMutex);
    released = std::move(SharedPool());
  }
  // Joined here, outside the lock, unless a call still holds it.
}

WorkerPool::WorkerPool(std::size_t workers) {
  threads_.reserve(workers);
  try {
    while (threads_.size() < workers) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The system gives no more threads: the ones started do the work.
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Submit(Task task) noexcept {
  if (!threads_.empty()) {
    try {
      {
        const std::lock_guard lock(mutex_);
        if (!stopping_) {
          tasks_.push_back(std::move(task));
          task = nullptr;
        }
      }
      if (task == nullptr) {
        ready_.notify_one();
        return;
      }
    } catch (...) {
      // No room to queue it: it runs here.
    }
  }
  Run(task);
}

void WorkerPool::Work() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
    // A stopping pool still runs what was queued before it stopped.
    if (tasks_.empty()) return;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    Run(task);
    task = nullptr;
    lock.lock();
  }
}

}  // namespace TarnwickEngine
