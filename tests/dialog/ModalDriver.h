// Plays the user of a modal dialog while a call that shows one is running: a
// timer hands the application's active modal dialog to an action, tick by
// tick, for as long as one is open. Ticks are a few milliseconds apart, more
// than the pool's shortest interval between mouse moves it counts.
//
// A dialog still open after kMaxTicks is rejected and the test fails, so a
// dialog that never finishes cannot hang the suite.
#pragma once

#include <QTimer>
#include <functional>

class QDialog;

class ModalDriver {
 public:
  static constexpr int kMaxTicks = 5000;

  // tick counts from 0 for the first tick that finds a dialog open.
  using Action = std::function<void(QDialog& dialog, int tick)>;

  explicit ModalDriver(Action action);
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool SawDialog() const { return ticks_ > 0; }

 private:
  void Tick();

  Action action_;
  QTimer timer_;
  int ticks_ = 0;
};
