// The demo's application object: its title, the default display of an
// exception that leaves an event handler, and the keyboard and cursor state
// the random pool is fed from.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

class TKeyboardStateFilter;
class QWidget;

class TDemoApplication final : public QApplication {
 public:
  TDemoApplication(int& argc, char** argv);
  ~TDemoApplication() override;
  TDemoApplication(const TDemoApplication&) = delete;
  TDemoApplication& operator=(const TDemoApplication&) = delete;

  // The caption of the application's own message boxes.
  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }

  // An exception that leaves an event handler is shown, and the loop goes on.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QString title_;
  std::unique_ptr<TKeyboardStateFilter> keyboard_;
};

// The application's title; the application name when the running application
// is not a TDemoApplication.
QString ApplicationTitle();

// A component's exception passed on with the component's reason for it, which
// the exception display shows under the message.
class EWithReason : public std::runtime_error {
 public:
  EWithReason(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The application's default display of an exception: its message in a message
// box captioned with the application title (an EWithReason's reason as the
// box's informative text).
void ShowException(const std::exception& error);

// Runs a handler; an exception it raises goes to ShowException and ends there.
void RunHandler(const std::function<void()>& handler);

// A message in the simple message box: one OK button, no icon, the
// application title as caption; detail, when given, under the text.
void ShowMessage(const QString& text, const QString& detail = {});
