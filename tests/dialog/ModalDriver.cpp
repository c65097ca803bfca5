/*
 * A 3 ms timer fires inside the event loop that the blocking dialog call runs, which lets the test
 * act on the dialog before that call returns.
 */
#include "tests/dialog/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

ModalDriver::ModalDriver(Action action) : action_(std::move(action)) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(3);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start();
}

void ModalDriver::Tick() {
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (dialog == nullptr || !dialog->isVisible()) return;
  // ticks_ stays at the limit, so a dialog that survives reject() is rejected again on the next
  // tick.
  if (ticks_ == kMaxTicks) {
    ADD_FAILURE() << "the dialog is still open after " << kMaxTicks << " ticks";
    dialog->reject();
    return;
  }
  action_(*dialog, ticks_++);
}
