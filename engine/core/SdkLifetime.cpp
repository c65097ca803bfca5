#include "engine/core/SdkLifetime.h"

#include <mutex>

#include "engine/core/ErrorCodes.h"
#include "engine/core/RandomPool.h"
#include "engine/core/keys/KeyGenFreshMasters.h"

namespace TarnwickEngine {
namespace {

std::mutex lifetimeMutex;
unsigned startCount = 0;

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
    FreshMasters::Forget();
  }
  return kPGPError_NoError;
}

}  // namespace TarnwickEngine
