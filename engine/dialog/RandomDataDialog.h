// The random-data window: asks the user to move the mouse or type, feeds
// every move and key press over it into the global random pool, shows the
// bits collected since it opened against the bits asked, and closes by itself
// once they are reached.
//
// While it is shown it watches the whole application's events (so a move over
// the label or the bar counts as much as one over the window's background) but
// takes only those aimed at its own widgets. Key presses over it are taken in
// and swallowed, so random typing cannot press its button; only Escape passes,
// and cancels, as do the Cancel button and closing the window.
#pragma once

#include <QDialog>
#include <QPointF>
#include <cstdint>
#include <optional>

#include "engine/abi/SdkAbi.h"

class QKeyEvent;
class QMouseEvent;
class QProgressBar;

namespace TarnwickDialog {

class RandomDataDialog final : public QDialog {
 public:
  // neededBits must be at least 1. The parent, if any, is a top-level widget.
  RandomDataDialog(std::uint32_t neededBits, QWidget* parent);

  // Runs the dialog modally. 0 once the bits are collected; kPGPError_UserAbort
  // when cancelled, or when the dialog is destroyed while open (its parent
  // went away); the pool's error if feeding it failed. The dialog may be
  // deleted when this returns a failure: look at it only through a QPointer.
  SdkAbi::SdkError Collect();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsOwnWidget(const QObject* object) const;
  void TakeMouseMove(const QMouseEvent& event);
  void TakeKeyPress(const QKeyEvent& event);
  // Gives the event to the pool (addEvent(pool)) and shows the progress; no
  // exception goes back into Qt's event delivery, a failure closes the dialog.
  template <class AddEvent>
  void Feed(AddEvent&& addEvent);
  // Shows what the pool has collected since the dialog opened; accepts when enough.
  void ShowProgress();
  // Feeding the pool failed: remember why and close.
  void Fail(SdkAbi::SdkError code);

  std::uint32_t neededBits_;
  std::uint64_t poolBitsAtOpen_ = 0;
  QProgressBar* progress_;
  std::optional<QPointF> lastMousePosition_;
  std::optional<SdkAbi::SdkError> failure_;
};

}  // namespace TarnwickDialog
