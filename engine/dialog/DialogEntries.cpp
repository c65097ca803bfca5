// The entries of libPGPsdkUI.so, the SDK's random-data dialog library,
// generated from its rows in SdkAbi.h like the SDK libraries' (ExportMacros.h).
//
// The library keeps no state between calls: every dialog lives within the
// call that shows it, so init and clean-up have nothing to do and always
// succeed, and the library can be unloaded after any call.
#include "engine/abi/ErrorCodes.h"
#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"
#include "engine/dialog/CollectRandomData.h"

namespace TarnwickDialog {
namespace {

SdkAbi::SdkError NothingToDo() { return TarnwickEngine::kPGPError_NoError; }

}  // namespace

using namespace SdkAbi;

#define TARNWICK_IMPLEMENTS_PGPsdkUILibInit (NothingToDo)
#define TARNWICK_IMPLEMENTS_PGPsdkUILibCleanup (NothingToDo)
#define TARNWICK_IMPLEMENTS_PGPOUIParentWindowHandle (ParentWindowOption)
// Returns when the dialog has closed.
#define TARNWICK_IMPLEMENTS_PGPCollectRandomDataDialog (CollectRandomData)

SDK_ABI_DIALOG_ENTRIES(TARNWICK_DEFINE_ENTRY)
SDK_ABI_DIALOG_VARIADIC_ENTRIES(TARNWICK_DEFINE_VARIADIC_ENTRY)

}  // namespace TarnwickDialog
