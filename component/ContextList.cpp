/*
 * Gives each thread its own SDK context: a request searches the list by thread identifier under
 * the lock, and makes and records a context when none is found. The contexts are freed together
 * with the list.
 */
#include "component/ContextList.h"

#include <mutex>

namespace Tarnwick {

TContextList::~TContextList() {
  // Shut-down runs after every other thread has finished: no lock needed.
  for (const auto& entry : Contexts) PGP_SDK::PGPFreeContext(entry.second);
}

ContextRef TContextList::GetContext() {
  const std::string key = std::to_string(Platform::CurrentThreadId());
  std::lock_guard guard(Lock);
  for (const auto& entry : Contexts) {
    if (entry.first == key) return entry.second;
  }
  ContextRef context = nullptr;
  PGP_SDK::PGPNewContext(SdkAbi::kContextApiVersion, &context);
  Contexts.emplace_back(key, context);
  return context;
}

std::size_t TContextList::Count() {
  std::lock_guard guard(Lock);
  return Contexts.size();
}

}  // namespace Tarnwick
