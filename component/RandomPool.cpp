/*
 * Compares the keyboard and cursor with the snapshot of the previous call, passes only the
 * differences to the SDK's random pool and updates the snapshot.
 */
#include "component/RandomPool.h"

#include "platform/InputState.h"
#include "sdk/PGP_SDK.h"

namespace Tarnwick {
namespace {

// What the previous call saw; touched by the user-interface thread only.
Platform::KeyboardState LastKeyboardState{};
Platform::CursorPosition LastCursorPos{};

}  // namespace

void FeedRandomPool() {
  const Platform::KeyboardState keyboard = Platform::ReadKeyboardState();
  for (std::size_t code = 0; code < keyboard.size(); ++code) {
    // Pressing and releasing are separate changes, so a key can count twice.
    if (keyboard[code] != LastKeyboardState[code]) {
      LastKeyboardState[code] = keyboard[code];
      PGP_SDK::PGPGlobalRandomPoolAddKeystroke(static_cast<std::int32_t>(code));
    }
  }
  const Platform::CursorPosition cursor = Platform::ReadCursorPosition();
  if (!(cursor == LastCursorPos)) {
    PGP_SDK::PGPGlobalRandomPoolMouseMoved();
    LastCursorPos = cursor;
  }
}

}  // namespace Tarnwick
