// The keyboard and cursor state that the component's random pool is fed from,
// kept current from the application's events.
//
// Installed on the application, the filter sees every key and mouse-button
// event of every window before its receiver does, and keeps a table of 256
// virtual-key states (high bit: down) that it hands to the platform layer on
// every change. While it exists the platform layer reads the cursor position
// from QCursor::pos().
#pragma once

#include <QObject>
#include <array>
#include <cstdint>

class TKeyboardStateFilter final : public QObject {
 public:
  static constexpr std::uint8_t kKeyDown = 0x80;

  TKeyboardStateFilter();
  ~TKeyboardStateFilter() override;
  TKeyboardStateFilter(const TKeyboardStateFilter&) = delete;
  TKeyboardStateFilter& operator=(const TKeyboardStateFilter&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetKey(std::uint8_t code, std::uint8_t state);
  // Every key up: the application lost the keyboard, so no release will come.
  void ReleaseAll();

  std::array<std::uint8_t, 256> keys_{};
};
