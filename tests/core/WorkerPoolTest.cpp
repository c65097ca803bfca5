// The worker pool on its own: its size on masks of one, two, four and many
// processors, tasks from several threads, tasks queued first, and an end
// that never hangs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/WorkerPool.h"
#include "platform/Processors.h"
#include "tests/support/ProcessorMask.h"

namespace {

using TarnwickEngine::WorkerPool;

// Puts the calling thread's processors back, and lets the pool made on
// them go.
class Restored : public TestSupport::ProcessorMaskRestored {
 public:
  ~Restored() { WorkerPool::ReleaseShared(); }
};

// The process's pool, made on a thread with a mask of that many processors,
// has a thread for each, and none for one.
TEST(WorkerPool, IsSizedToTheAffinityMask) {
  const Restored restored;
  const std::vector<std::size_t>& all = restored.Saved();
  struct Case {
    std::size_t processors;
    std::size_t workers;
  };
  const Case cases[] = {{1, 0}, {2, 2}, {4, 4}, {all.size(), std::min(all.size(), WorkerPool::kMaxWorkers)}};
  for (const Case& c : cases) {
    if (c.processors > all.size()) continue;  // this machine has fewer
    SCOPED_TRACE(c.processors);
    EXPECT_EQ(WorkerPool::WorkersFor(c.processors), c.workers);
    ASSERT_TRUE(Platform::AllowOnlyProcessors({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.processors)}));
    WorkerPool::ReleaseShared();
    EXPECT_EQ(WorkerPool::Shared()->Workers(), c.workers);
  }
  EXPECT_EQ(WorkerPool::WorkersFor(0), 0u) << "a system that does not say";
  EXPECT_EQ(WorkerPool::WorkersFor(1000), WorkerPool::kMaxWorkers);
}

// One pool for the process until it is let go; a holder keeps using its own.
TEST(WorkerPool, SharedPoolLastsUntilReleased) {
  const Restored restored;
  const std::shared_ptr<WorkerPool> first = WorkerPool::Shared();
  EXPECT_EQ(WorkerPool::Shared(), first);
  WorkerPool::ReleaseShared();
  const std::shared_ptr<WorkerPool> second = WorkerPool::Shared();
  EXPECT_NE(second, first);
  std::atomic<bool> ran{false};
  first->Submit([&] { ran = true; });
  while (!ran) std::this_thread::yield();
}

// Without threads a task runs before Submit returns, on the caller's thread.
TEST(WorkerPool, WithoutThreadsTasksRunInline) {
  WorkerPool pool(0);
  EXPECT_EQ(pool.Workers(), 0u);
  std::thread::id ranOn;
  pool.Submit([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Tasks from several threads at once each run once, on the pool's threads;
// one that throws does not take its thread down.
TEST(WorkerPool, RunsEveryTaskFromSeveralThreadsOnce) {
  constexpr std::size_t kSubmitters = 4;
  constexpr std::size_t kTasks = 2000;
  std::vector<std::atomic<int>> runs(kSubmitters * kTasks);
  std::mutex mutex;
  std::set<std::thread::id> workers;
  std::set<std::thread::id> submitters;
  {
    WorkerPool pool(3);
    ASSERT_EQ(pool.Workers(), 3u);
    pool.Submit([] { throw std::runtime_error("a task that fails"); });
    std::vector<std::thread> threads;
    for (std::size_t s = 0; s < kSubmitters; ++s) {
      threads.emplace_back([&, s] {
        {
          const std::lock_guard lock(mutex);
          submitters.insert(std::this_thread::get_id());
        }
        for (std::size_t t = 0; t < kTasks; ++t) {
          pool.Submit([&, index = s * kTasks + t] {
            ++runs[index];
            const std::lock_guard lock(mutex);
            workers.insert(std::this_thread::get_id());
          });
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }  // the end runs what is still queued
  for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], 1) << i;
  EXPECT_LE(workers.size(), 3u);
  for (const std::thread::id& id : submitters) EXPECT_EQ(workers.count(id), 0u);
}

// Tasks queued first run before the ones waiting, latest first; without
// threads they run at once, as every task does.
TEST(WorkerPool, TasksQueuedFirstRunBeforeTheOthers) {
  std::vector<char> order;
  {
    WorkerPool pool(1);
    ASSERT_EQ(pool.Workers(), 1u);
    // The one thread is held while the rest queue up behind it.
    std::latch queued(1);
    pool.Submit([&] { queued.wait(); });
    pool.Submit([&] { order.push_back('a'); });
    pool.Submit([&] { order.push_back('b'); });
    pool.SubmitFirst([&] { order.push_back('x'); });
    pool.SubmitFirst([&] { order.push_back('y'); });
    queued.count_down();
  }  // the end runs what is still queued, on the one thread
  EXPECT_EQ(std::string(order.begin(), order.end()), "yxab");

  WorkerPool inline_(0);
  std::thread::id ranOn;
  inline_.SubmitFirst([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A pool that ends while tasks are queued, and while they submit more,
// runs them all and returns.
TEST(WorkerPool, EndsWithoutLosingOrWaitingForever) {
  std::atomic<int> chain{0};
  std::atomic<int> queued{0};
  {
    WorkerPool pool(2);
    // Each link submits the next, also once the pool is stopping.
    struct Link {
      WorkerPool& pool;
      std::atomic<int>& count;
      void operator()() const {
        if (++count < 200) pool.Submit(*this);
      }
    };
    pool.Submit(Link{pool, chain});
    for (int i = 0; i < 500; ++i) pool.Submit([&] { ++queued; });
  }
  EXPECT_EQ(chain, 200);
  EXPECT_EQ(queued, 500);
}

// A child forked after the pool started has none of its threads: it runs
// its tasks on a pool of its own.
TEST(WorkerPool, ForkedChildStartsItsOwnPool) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer stops a child forked from threads";
#else
  const Restored restored;
  WorkerPool::ReleaseShared();
  const std::shared_ptr<WorkerPool> parents = WorkerPool::Shared();
  // Every worker has started before the fork: a thread still starting may
  // hold the runtime's thread lock, which the child could then never take.
  std::latch started(static_cast<std::ptrdiff_t>(parents->Workers()));
  for (std::size_t i = 0; i < parents->Workers(); ++i) parents->Submit([&] { started.arrive_and_wait(); });
  started.wait();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // a child whose task never runs ends by this signal
    const std::shared_ptr<WorkerPool> own = WorkerPool::Shared();
    std::atomic<bool> ran{false};
    own->Submit([&] { ran = true; });
    while (!ran) std::this_thread::yield();
    _exit(own.get() != parents.get() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child's task never ran";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child used its parent's pool";
#endif
}

}  // namespace
