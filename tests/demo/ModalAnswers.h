// Plays the person in front of the demo while a handler runs: every modal
// window that opens (a message box, the input box, the file dialog, the key
// window, the random-data dialog) is handed to the next answer in line, and
// what it showed is recorded for the test to look at afterwards.
//
// A timer looks for the application's active modal widget a few milliseconds
// apart; it runs inside the modal window's own event loop. An answer is called
// on every tick for as long as its window stays open, and closes it when it
// has done its part. A modal window that opens when no answer is left is
// recorded and closed, so nothing ever waits for a person.
//
// A progress dialog is no question: it takes no answer and is left open
// (recorded apart, in Progress()), unless the test asked to cancel it.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

struct SeenModal {
  QString className;  // QMessageBox, QInputDialog, QFileDialog, QDialog, ...
  QString title;
  QString text;  // a message box's text, an input box's prompt
  QString detail;  // a message box's informative text, under its text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;    // a message box's button texts
  bool answered = false;  // false: no answer was left, the window was closed
};

class ModalAnswers {
 public:
  // tick counts from 0 for the first tick that finds the window open.
  using Answer = std::function<void(QWidget& modal, int tick)>;

  ModalAnswers();
  ~ModalAnswers();
  ModalAnswers(const ModalAnswers&) = delete;
  ModalAnswers& operator=(const ModalAnswers&) = delete;

  // Queues an answer for the next modal window that opens.
  ModalAnswers& Then(Answer answer);

  const std::vector<SeenModal>& Seen() const { return seen_; }
  bool AnswersLeft() const { return !answers_.empty(); }
  // Forgets what was seen.
  void Clear() {
    seen_.clear();
    progress_.clear();
  }

  // Presses Cancel in the next progress dialog that shows.
  void CancelProgress() { cancelProgress_ = true; }
  // The label of each progress dialog, as it was when first seen.
  const std::vector<QString>& Progress() const { return progress_; }

 private:
  void Tick();

  QTimer timer_;
  std::deque<Answer> answers_;
  std::vector<SeenModal> seen_;
  QPointer<QWidget> current_;
  QPointer<QWidget> currentProgress_;
  std::vector<QString> progress_;
  bool cancelProgress_ = false;
  Answer currentAnswer_;
  int tick_ = 0;
};

// Answers that close their window at once.
ModalAnswers::Answer PressOk();                        // a message box's OK (accept for other dialogs)
ModalAnswers::Answer Press(QMessageBox::StandardButton which);  // a message box's button (Yes, No, ...)
ModalAnswers::Answer Cancel();                         // reject
ModalAnswers::Answer CloseWindow();                    // the close box
ModalAnswers::Answer Type(const QString& text);        // an input box: enter text, OK
ModalAnswers::Answer ChooseFile(const QString& path);  // the file dialog: type path, confirm
// Runs look on the window first, then closes it the way then does.
ModalAnswers::Answer Inspect(std::function<void(QWidget& modal)> look, ModalAnswers::Answer then);
