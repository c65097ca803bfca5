// Thread identity and a lock its holder may take again.
#pragma once

#include <cstdint>
#include <mutex>

namespace Platform {

// The operating system's identifier of the calling thread.
std::uint32_t CurrentThreadId();

// A lock that the thread holding it may enter again.
class RecursiveLock {
 public:
  void Enter() { mutex_.lock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  void Leave() { mutex_.unlock(); }
  // For std::lock_guard and friends.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace Platform
