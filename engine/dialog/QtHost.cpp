/*
 * Asks Qt whether the calling thread may show a widget, and turns a window handle into its
 * top-level widget.
 */
#include "engine/dialog/QtHost.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

namespace TarnwickDialog {

bool CanShowWindowsHere() {
  // The cast gives null for a plain QCoreApplication as well as for none.
  const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  return application != nullptr && !QCoreApplication::closingDown() &&
         application->thread() == QThread::currentThread();
}

QWidget* TopLevelWidgetOf(std::uintptr_t window) {
  if (window == 0) return nullptr;
  QWidget* widget = QWidget::find(static_cast<WId>(window));
  return widget != nullptr ? widget->window() : nullptr;
}

}  // namespace TarnwickDialog
