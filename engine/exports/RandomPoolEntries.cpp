// The global random pool and the entropy a key needs.
#include <cstdarg>
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"
#include "engine/core/RandomPool.h"
#include "engine/keys/KeyEntropy.h"

using namespace SdkAbi;
using TarnwickEngine::Guarded;
using TarnwickEngine::RandomPool;

extern "C" {

// Returns the bits the keystroke was counted as, or an error code.
TARNWICK_EXPORT std::int32_t PGPGlobalRandomPoolAddKeystroke(std::int32_t key) {
  return Guarded([&] { return static_cast<std::int32_t>(RandomPool::Global().AddKeystroke(key)); },
                 [](SdkError code) { return code; });
}

// The engine cannot see the cursor; the time of the move is what is mixed in.
TARNWICK_EXPORT std::int32_t PGPGlobalRandomPoolMouseMoved() {
  return Guarded([] { return static_cast<std::int32_t>(RandomPool::Global().AddMouseMove()); },
                 [](SdkError code) { return code; });
}

// A failure reads as an empty pool, never as a large one.
TARNWICK_EXPORT std::uint32_t PGPGlobalRandomPoolGetEntropy() {
  return Guarded([] { return RandomPool::Global().EntropyBits(); }, [](SdkError) { return std::uint32_t{0}; });
}

// A failure is the error code read as unsigned; callers test it as signed.
TARNWICK_EXPORT std::uint32_t PGPGetKeyEntropyNeeded(ContextRef context, ...) {
  std::va_list args;
  va_start(args, context);
  const std::uint32_t result =
      Guarded([&] { return TarnwickEngine::KeyEntropyNeeded(context, TarnwickEngine::ReadOptionListArgs(args)); },
              [](SdkError code) { return static_cast<std::uint32_t>(code); });
  va_end(args);
  return result;
}

}  // extern "C"

TARNWICK_CHECK_ENTRY(PGPGlobalRandomPoolAddKeystroke, PGPGlobalRandomPoolAddKeystroke_Fn);
TARNWICK_CHECK_ENTRY(PGPGlobalRandomPoolMouseMoved, PGPGlobalRandomPoolMouseMoved_Fn);
TARNWICK_CHECK_ENTRY(PGPGlobalRandomPoolGetEntropy, PGPGlobalRandomPoolGetEntropy_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyEntropyNeeded, PGPGetKeyEntropyNeeded_Fn);
