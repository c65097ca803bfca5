// The modal progress dialog of one file operation of the window.
//
// While one lives, the component's progress handler of the main thread
// drives it: bytes done of total, and Cancel, which stops the operation at
// its next report. The operation still runs on the main thread; the handler
// lets the event loop run for the dialog, which is application modal, so the
// window repaints but takes no input, and no click waits for later.
#pragma once

#include <QProgressDialog>
#include <QString>
#include <cstdint>

class TProgressWindow {
 public:
  // verb says what runs ("Encoding"), over the window parent.
  TProgressWindow(QWidget* parent, const QString& verb);
  ~TProgressWindow();
  TProgressWindow(const TProgressWindow&) = delete;
  TProgressWindow& operator=(const TProgressWindow&) = delete;

  // The dialog's range: per mille of the total.
  static constexpr int kSteps = 1000;

 private:
  // The handler: false once the user cancelled.
  bool Told(std::uint64_t done, std::uint64_t total);

  QProgressDialog dialog_;
  QString verb_;
  bool shown_ = false;
  bool cancelled_ = false;
};
