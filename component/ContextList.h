// The registry of per-thread SDK contexts.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "component/TarnwickCore.h"
#include "platform/Threads.h"

namespace Tarnwick {

// One SDK context per thread, made on the thread's first request and kept
// until the list is destroyed. A thread whose context could not be made keeps
// a null context; no second attempt is made for it.
class TContextList {
 public:
  TContextList() = default;
  virtual ~TContextList();
  TContextList(const TContextList&) = delete;
  TContextList& operator=(const TContextList&) = delete;

  ContextRef GetContext();

  // Number of threads that have asked for a context.
  std::size_t Count();

 private:
  std::recursive_mutex Lock;
  // Thread identifier in decimal, and the context made for it (possibly null).
  std::vector<std::pair<std::string, ContextRef>> Contexts;
};

}  // namespace Tarnwick
