// What the dialog library's entries do, behind their C surface.
#pragma once

#include <cstdint>

#include "engine/abi/SdkAbi.h"
#include "engine/core/OptionListArgs.h"

namespace TarnwickDialog {

// PGPOUIParentWindowHandle: a new temporary list (it belongs to the call it is
// passed to) with one UIParentWindow option carrying window (0 = no parent).
// Throws kPGPError_BadParams for a context not alive.
SdkAbi::OptionListRef ParentWindowOption(SdkAbi::ContextRef context, std::uintptr_t window);

// PGPCollectRandomDataDialog. Temporary lists among the lists given are
// consumed whatever the result; the caller's built lists stay its own. Then:
//   - the context must be live and the lists valid (else kPGPError_BadParams);
//   - 0 bits asked: 0 at once, nothing shown, with or without a Qt application;
//   - without a QApplication on the calling thread: kPGPError_FeatureNotAvailable,
//     nothing shown;
//   - otherwise the dialog, over the top-level window of the last UIParentWindow
//     option (none, 0, or a handle of no widget here: no parent). Options of
//     other kinds are no concern of the dialog and are ignored.
SdkAbi::SdkError CollectRandomData(SdkAbi::ContextRef context, std::uint32_t neededBits,
                                   const TarnwickEngine::OptionListArgs& args);

}  // namespace TarnwickDialog
