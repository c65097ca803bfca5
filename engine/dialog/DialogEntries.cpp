// The entries of libPGPsdkUI.so, the SDK's random-data dialog library.
//
// The library keeps no state between calls: every dialog lives within the
// call that shows it, so init and clean-up have nothing to do and always
// succeed, and the library can be unloaded after any call.
#include <cstdarg>
#include <type_traits>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"
#include "engine/dialog/CollectRandomData.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;
using TarnwickEngine::GuardHandle;

extern "C" {

TARNWICK_EXPORT SdkError PGPsdkUILibInit() {
  return GuardCode([] { return TarnwickEngine::kPGPError_NoError; });
}

TARNWICK_EXPORT SdkError PGPsdkUILibCleanup() {
  return GuardCode([] { return TarnwickEngine::kPGPError_NoError; });
}

TARNWICK_EXPORT OptionListRef PGPOUIParentWindowHandle(ContextRef context, std::uintptr_t window) {
  return GuardHandle([&] { return TarnwickDialog::ParentWindowOption(context, window); });
}

// Returns when the dialog has closed. The guard is noexcept, so va_end is
// reached on every path.
TARNWICK_EXPORT SdkError PGPCollectRandomDataDialog(ContextRef context, std::uint32_t neededBits, ...) {
  std::va_list args;
  va_start(args, neededBits);
  const SdkError result = GuardCode(
      [&] { return TarnwickDialog::CollectRandomData(context, neededBits, TarnwickEngine::ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

}  // extern "C"

TARNWICK_CHECK_ENTRY(PGPsdkUILibInit, PGPsdkUILibInit_Fn);
TARNWICK_CHECK_ENTRY(PGPsdkUILibCleanup, PGPsdkUILibCleanup_Fn);
TARNWICK_CHECK_ENTRY(PGPOUIParentWindowHandle, PGPOUIParentWindowHandle_Fn);
TARNWICK_CHECK_ENTRY(PGPCollectRandomDataDialog, PGPCollectRandomDataDialog_Fn);
