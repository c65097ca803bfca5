/*
 * One mutex guards the start count and the list of forget functions, so seeding and wiping happen
 * only as the count leaves or reaches 0.
 */
#include "engine/core/SdkLifetime.h"

#include <mutex>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/RandomPool.h"
#include "engine/core/WorkerPool.h"

namespace TarnwickEngine {
namespace {

std::mutex lifetimeMutex;
unsigned startCount = 0;

// A function-local static, so a registration made while another source file initializes its
// statics finds the vector constructed.
std::vector<void (*)() noexcept>& Forgetters() {
  static std::vector<void (*)() noexcept> forgetters;
  return forgetters;
}

}  // namespace

SdkAbi::SdkError SdkInit() {
  const std::lock_guard lock(lifetimeMutex);
  if (startCount == 0) RandomPool::Global().SeedFromSystem();
  ++startCount;
  return kPGPError_NoError;
}

SdkAbi::SdkError SdkCleanup() {
  const std::lock_guard lock(lifetimeMutex);
  if (startCount == 0) return kPGPError_NotInitialized;
  if (--startCount == 0) {
    RandomPool::Global().Wipe();
    // Runs with lifetimeMutex held: a forget function that called back into this file would
    // deadlock.
    for (auto forget : Forgetters()) forget();
    WorkerPool::ReleaseShared();
  }
  return kPGPError_NoError;
}

bool ForgetAtLastCleanup(void (*forget)() noexcept) {
  const std::lock_guard lock(lifetimeMutex);
  Forgetters().push_back(forget);
  return true;
}

}  // namespace TarnwickEngine
