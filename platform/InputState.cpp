/*
 * Keeps the keyboard table behind a mutex, copied out whole, and the cursor callback in an atomic
 * pointer.
 */
#include "platform/InputState.h"

#include <atomic>
#include <mutex>

namespace Platform {
namespace {

std::mutex g_keyboardLock;
KeyboardState g_keyboard{};
std::atomic<CursorSource> g_cursorSource{nullptr};

}  // namespace

void SetKeyState(std::uint8_t code, std::uint8_t state) {
  std::lock_guard guard(g_keyboardLock);
  g_keyboard[code] = state;
}

KeyboardState ReadKeyboardState() {
  std::lock_guard guard(g_keyboardLock);
  return g_keyboard;
}

void SetCursorSource(CursorSource source) { g_cursorSource = source; }

CursorPosition ReadCursorPosition() {
  // Loaded once, so the pointer tested is the one called, even if SetCursorSource runs meanwhile.
  const CursorSource source = g_cursorSource.load();
  return source != nullptr ? source() : CursorPosition{};
}

}  // namespace Platform
