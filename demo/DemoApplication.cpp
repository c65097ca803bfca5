/*
 * Shows exceptions from event handlers and from RunHandler() in one kind of message box, and keeps
 * the keyboard filter installed while the application object lives. notify() wraps the delivery of
 * an event, so a handler that throws ends its own event and not the event loop. The boxes take
 * their caption from ApplicationTitle() and the active window as parent.
 */
#include "demo/DemoApplication.h"

#include <QMessageBox>

#include "demo/InputFeed.h"

TDemoApplication::TDemoApplication(int& argc, char** argv)
    : QApplication(argc, argv), keyboard_(std::make_unique<TKeyboardStateFilter>()) {
  installEventFilter(keyboard_.get());
}

// Taken off while the filter still exists: keyboard_ is destroyed after this body but before the
// QApplication base.
TDemoApplication::~TDemoApplication() { removeEventFilter(keyboard_.get()); }

bool TDemoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  }
  // Reached only after an exception; the event then counts as not handled.
  return false;
}

QString ApplicationTitle() {
  if (const auto* application = dynamic_cast<const TDemoApplication*>(QCoreApplication::instance())) {
    return application->Title();
  }
  return QCoreApplication::applicationName();
}

void ShowException(const std::exception& error) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString::fromUtf8(error.what()), QMessageBox::Ok,
                  QApplication::activeWindow());
  if (const auto* reasoned = dynamic_cast<const EWithReason*>(&error)) {
    box.setInformativeText(QString::fromStdString(reasoned->Reason()));
  }
  box.exec();
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

void ShowMessage(const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
  box.setInformativeText(detail);
  box.exec();
}
