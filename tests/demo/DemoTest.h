// What the demo's tests share: the window's controls by name, choosing an
// action and a mode as a person does, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <ostream>
#include <string>

#include "demo/uTarnwickDemo.h"
#include "tests/demo/ModalAnswers.h"

// Lets gtest print Qt strings in its messages.
void PrintTo(const QString& text, std::ostream* out);

namespace DemoTest {

inline constexpr const char* kTitle = "Tarnwick Demo";

// The face a run of the tests is told the machine lacks (--absent-face=<family>
// on the command line); empty for a run with every face.
QString AbsentFace();

// The control of the window with that object name; fails the test without one.
QWidget& Control(const TForm1& form, const char* name);

// Clicks the items of the two radio groups, action first.
void Choose(TForm1& form, int action, int mode);

// The texts of the four mode items, first to last.
QStringList ModeItems(const TForm1& form);

// Whether the control is shown once the window is.
bool Shown(const QWidget& control);

std::string ReadFile(const QString& path);
void WriteFile(const QString& path, const std::string& bytes);

// The CR LF form of a text, as a memo gives it back.
std::string CrLf(const std::string& text);

}  // namespace DemoTest
