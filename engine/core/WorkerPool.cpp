#include "engine/core/WorkerPool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/Processors.h"
#include "platform/Threads.h"

namespace TarnwickEngine {
namespace {

std::mutex sharedMutex;
std::shared_ptr<WorkerPool>& SharedPool() {
  // Destroyed at exit (or when the library is unloaded), which joins the
  // threads before their code goes away.
  static std::shared_ptr<WorkerPool> pool;
  return pool;
}

// A forked child has none of the pool's threads: it lets the parent's pool go
// without touching it (its lock may be held by a thread that is not there)
// and starts its own on first use. The lock of the shared pointer is held
// across the fork, so that the child finds it free.
void LockBeforeFork() { sharedMutex.lock(); }
void UnlockInParent() { sharedMutex.unlock(); }
void ForgetInChild() {
  // Kept, never destroyed: its destructor would wait for threads that are gone.
  static auto* const orphans = new std::vector<std::shared_ptr<WorkerPool>>();
  if (SharedPool() != nullptr) orphans->push_back(std::move(SharedPool()));
  sharedMutex.unlock();
}
[[maybe_unused]] const bool forkHandled = Platform::CallAroundFork(LockBeforeFork, UnlockInParent, ForgetInChild);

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

void WorkerPool::Submit(Task task) noexcept { Queue(std::move(task), false); }

void WorkerPool::SubmitFirst(Task task) noexcept { Queue(std::move(task), true); }

void WorkerPool::Queue(Task task, bool first) noexcept {
  if (!threads_.empty()) {
    try {
      {
        const std::lock_guard lock(mutex_);
        if (!stopping_) {
          if (first) {
            tasks_.push_front(std::move(task));
          } else {
            tasks_.push_back(std::move(task));
          }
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
