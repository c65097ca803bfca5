// The keyboard state and cursor position that the random pool is fed from.
//
// A GUI process keeps them current from its window toolkit (an application
// event filter records key presses; the cursor position comes from a source
// the toolkit gives). A process without a GUI never changes them. One copy of
// this state exists per process: its functions are exported from whichever
// module links them first, so every module of the process sees the same state.
#pragma once

#include <array>
#include <cstdint>

#define TARNWICK_PLATFORM_SHARED __attribute__((visibility("default")))

namespace Platform {

using KeyboardState = std::array<std::uint8_t, 256>;

struct CursorPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CursorPosition&) const = default;
};

// Records the state byte of one virtual-key code (high bit: key down).
TARNWICK_PLATFORM_SHARED void SetKeyState(std::uint8_t code, std::uint8_t state);
TARNWICK_PLATFORM_SHARED KeyboardState ReadKeyboardState();

// Where the cursor position is read from; null: it stays at (0, 0).
using CursorSource = CursorPosition (*)();
TARNWICK_PLATFORM_SHARED void SetCursorSource(CursorSource source);
TARNWICK_PLATFORM_SHARED CursorPosition ReadCursorPosition();

}  // namespace Platform
