/*
 * Checks that a thread's identifier stays the same and differs from another thread's, and that a
 * recursive mutex admits its holder again while refusing others.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/Threads.h"

namespace {

TEST(Threads, EachThreadHasItsOwnStableIdentifier) {
  const std::uint32_t mine = Platform::CurrentThreadId();
  EXPECT_EQ(Platform::CurrentThreadId(), mine);
  std::uint32_t other = 0;
  std::thread([&] { other = Platform::CurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(Threads, RecursiveLockCanBeEnteredAgainByItsHolder) {
  std::recursive_mutex lock;
  std::lock_guard outer(lock);
  std::lock_guard inner(lock);
  bool otherGotIt = true;
  std::thread([&] {
    // Tried from a second thread, because the holder's own attempt would succeed.
    std::unique_lock attempt(lock, std::try_to_lock);
    otherGotIt = attempt.owns_lock();
  }).join();
  EXPECT_FALSE(otherGotIt);
}

}  // namespace
