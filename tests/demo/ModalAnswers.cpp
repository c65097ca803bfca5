/*
 * Works the modal windows of the demo from a timer that keeps firing inside their nested event
 * loops. Each tick looks up the active modal widget: a progress dialog is only logged or
 * cancelled, while another window is recorded once, paired with the front of the answer queue and
 * handed to that answer until it closes. With the queue empty, the window is rejected, so the
 * blocked caller gets control back. Press, Type and ChooseFile do the same with a window of the
 * wrong kind.
 */
#include "tests/demo/ModalAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>

namespace {

SeenModal Describe(QWidget& modal) {
  SeenModal seen;
  seen.className = QString::fromLatin1(modal.metaObject()->className());
  seen.title = modal.windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
    seen.text = box->text();
    seen.detail = box->informativeText();
    seen.icon = box->icon();
    for (const QAbstractButton* button : box->buttons()) seen.buttons << button->text();
  } else if (auto* input = qobject_cast<QInputDialog*>(&modal)) {
    seen.text = input->labelText();
  }
  return seen;
}

void Reject(QWidget& modal) {
  if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
    dialog->reject();
  } else {
    // A modal widget that is no QDialog has no reject(), so closing it is the way to end it.
    modal.close();
  }
}

}  // namespace

ModalAnswers::ModalAnswers() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(2);
  // The lambda captures this with no context object. The connection ends with timer_, a member, so
  // no tick outlives the object.
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start();
}

ModalAnswers::~ModalAnswers() = default;

ModalAnswers& ModalAnswers::Then(Answer answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

void ModalAnswers::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
    if (progress != currentProgress_) {
      currentProgress_ = progress;
      progress_.push_back(progress->labelText());
    }
    if (cancelProgress_) {
      // Cleared here so that one request cancels one dialog.
      cancelProgress_ = false;
      progress->cancel();
    }
    return;
  }
  // current_ is a QPointer and turns null when its window is deleted, so a new window at the same
  // address still counts as new.
  if (modal != current_) {
    current_ = modal;
    tick_ = 0;
    seen_.push_back(Describe(*modal));
    if (answers_.empty()) {
      currentAnswer_ = nullptr;
    } else {
      currentAnswer_ = std::move(answers_.front());
      answers_.pop_front();
      seen_.back().answered = true;
    }
  }
  if (!currentAnswer_) {
    Reject(*modal);
    return;
  }
  currentAnswer_(*modal, tick_++);
}

ModalAnswers::Answer PressOk() {
  return [](QWidget& modal, int) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
        return;
      }
    }
    // Also reached by a message box that has no OK button.
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) dialog->accept();
  };
}

ModalAnswers::Answer Press(QMessageBox::StandardButton which) {
  return [which](QWidget& modal, int) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    QAbstractButton* button = box != nullptr ? box->button(which) : nullptr;
    if (button == nullptr) {
      Reject(modal);
      return;
    }
    button->click();
  };
}

ModalAnswers::Answer Cancel() {
  return [](QWidget& modal, int) { Reject(modal); };
}

ModalAnswers::Answer CloseWindow() {
  return [](QWidget& modal, int) { modal.close(); };
}

ModalAnswers::Answer Type(const QString& text) {
  return [text](QWidget& modal, int) {
    auto* input = qobject_cast<QInputDialog*>(&modal);
    if (input == nullptr) {
      Reject(modal);
      return;
    }
    input->setTextValue(text);
    input->accept();
  };
}

ModalAnswers::Answer ChooseFile(const QString& path) {
  return [path](QWidget& modal, int) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    if (dialog == nullptr) {
      Reject(modal);
      return;
    }
    dialog->selectFile(path);
    // The cast is needed because accept() is protected in QFileDialog but public in QDialog; the
    // virtual call still lands in QFileDialog.
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept() checks the name
  };
}

ModalAnswers::Answer Inspect(std::function<void(QWidget& modal)> look, ModalAnswers::Answer then) {
  return [look = std::move(look), then = std::move(then)](QWidget& modal, int tick) {
    if (tick == 0) look(modal);
    then(modal, tick);
  };
}
