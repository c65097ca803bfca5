// Threads that run tasks for the engine's bulk work, started once for the
// process and shared by every calling thread. A pool is as large as the
// processors the process may run on (its affinity mask, not the machine's
// count); on one processor it has no threads at all and every task runs
// inline, on the thread that submits it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TarnwickEngine {

class WorkerPool {
 public:
  // A task must not throw and must not wait for another task: it does its
  // piece and returns, submitting the next piece if there is one.
  using Task = std::function<void()>;

  // More threads than this only add waiting.
  static constexpr std::size_t kMaxWorkers = 32;
  // The threads for that many usable processors: none for one, so that the
  // work runs inline; one per processor otherwise (the calling thread, which
  // mostly waits for their results, needs little of its own).
  static std::size_t WorkersFor(std::size_t processors) noexcept;

  // The process's pool, started on first use with WorkersFor the processors
  // the calling thread may use. Users hold it while their tasks run.
  static std::shared_ptr<WorkerPool> Shared();
  // Lets the process's pool go (the SDK's last cleanup): its threads are
  // joined once its last user lets go; the next use starts a new one.
  static void ReleaseShared() noexcept;

  // Starts up to workers threads (fewer when the system refuses more).
  explicit WorkerPool(std::size_t workers);
  // Runs the tasks still queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t Workers() const noexcept { return threads_.size(); }

  // Queues the task for a thread; without threads (or once the pool is
  // stopping, or when the queue cannot grow) runs it here and now.
  void Submit(Task task) noexcept;
  // The same, queued ahead of the tasks waiting: for a stage in order that
  // the others wait on (reading ahead, hashing, writing out), so that it is
  // not held up behind the work it feeds.
  void SubmitFirst(Task task) noexcept;

 private:
  void Queue(Task task, bool first) noexcept;
  void Work() noexcept;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace TarnwickEngine
