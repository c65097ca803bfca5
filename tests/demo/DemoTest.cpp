/*
 * Gives the demo's tests their handle on the window: controls are looked up by object name,
 * actions and modes are chosen through real clicks, and files are read and written as raw bytes.
 * Lookups and file access report trouble as gtest failures instead of exceptions, so the calling
 * test goes on unless it checks for itself.
 */
#include "tests/demo/DemoTest.h"

#include <QCoreApplication>
#include <QFile>
#include <QRadioButton>

#include "demo/Memo.h"
#include "demo/RadioGroup.h"

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace DemoTest {

QString AbsentFace() {
  const QString option = QStringLiteral("--absent-face=");
  for (const QString& argument : QCoreApplication::arguments()) {
    if (argument.startsWith(option)) return argument.mid(option.size());
  }
  return {};
}

QWidget& Control(const TForm1& form, const char* name) {
  auto* control = form.findChild<QWidget*>(QString::fromLatin1(name));
  if (control == nullptr) {
    ADD_FAILURE() << "the window has no control named " << name;
    // A reference must be returned, so after the recorded failure the caller gets the window
    // itself and carries on with that.
    return const_cast<TForm1&>(form);
  }
  return *control;
}

void Choose(TForm1& form, int action, int mode) {
  form.grpAction->Item(action)->click();
  form.grpMode->Item(mode)->click();
}

QStringList ModeItems(const TForm1& form) {
  QStringList items;
  for (int index = 0; index < form.grpMode->Count(); ++index) items << form.grpMode->ItemText(index);
  return items;
}

bool Shown(const QWidget& control) { return control.isVisibleTo(control.window()); }

std::string ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return file.readAll().toStdString();
}

void WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

std::string CrLf(const std::string& text) { return WithCrLfBreaks(QString::fromStdString(text)).toStdString(); }

}  // namespace DemoTest
