#include "demo/ProgressWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>

#include "component/Tarnwick.h"
#include "demo/DemoApplication.h"
#include "demo/IntegerText.h"

TProgressWindow::TProgressWindow(QWidget* parent, const QString& verb) : dialog_(parent), verb_(verb) {
  dialog_.setObjectName(QStringLiteral("progress"));
  dialog_.setWindowTitle(ApplicationTitle());
  dialog_.setWindowModality(Qt::ApplicationModal);
  // Shown, hidden and reset only here: the end of the range is not the end of the work.
  dialog_.setAutoClose(false);
  dialog_.setAutoReset(false);
  dialog_.setMinimumDuration(0);
  dialog_.setRange(0, kSteps);
  dialog_.setMinimumWidth(360);
  // Escape and the close box hide a dialog without cancelling a progress dialog: here they cancel.
  QObject::connect(&dialog_, &QDialog::rejected, &dialog_, &QProgressDialog::cancel);
  Tarnwick::SetProgressHandler([this](std::uint64_t done, std::uint64_t total) { return Told(done, total); });
}

TProgressWindow::~TProgressWindow() {
  Tarnwick::SetProgressHandler({});
  if (!shown_) return;
  // Clicks made while the last bytes went through meet the modal dialog here,
  // not the window after it.
  if (dialog_.isVisible()) QCoreApplication::processEvents();
  dialog_.hide();
  QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
}

bool TProgressWindow::Told(std::uint64_t done, std::uint64_t total) {
  // A cancelled dialog is gone; it must not come back for the last reports.
  if (cancelled_ || dialog_.wasCanceled()) {
    cancelled_ = true;
    return false;
  }
  if (total > 0) {
    dialog_.setValue(static_cast<int>(std::min(done, total) * kSteps / total));
    dialog_.setLabelText(verb_ + QStringLiteral(" ") + GroupedNumber(done) + QStringLiteral(" of ") +
                         ByteCount(total));
  } else {
    // The size is not known: a busy bar.
    dialog_.setRange(0, 0);
    dialog_.setLabelText(verb_ + QStringLiteral(" ") + ByteCount(done));
  }
  if (!shown_) {
    shown_ = true;
    dialog_.show();
    // The hourglass over the whole application, but Cancel still takes a click.
    QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
  }
  QCoreApplication::processEvents();
  cancelled_ = dialog_.wasCanceled();
  return !cancelled_;
}
