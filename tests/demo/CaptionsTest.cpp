// Every caption of the window is shown whole in the font the window really
// gets, for every action and mode: its text fits the room the control's style
// gives it, every control lies inside its parent and no two overlap. These
// cases also run with the preferred face taken away (see CMakeLists.txt).
#include <QAbstractButton>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include "demo/RadioGroup.h"
#include "tests/demo/DemoTest.h"

namespace {

using namespace DemoTest;

// Every control of the window with a caption; a radio group's items are checked with it.
const char* const kCaptioned[] = {
    "grpKey1",    "Label1",     "Label2",     "Label3",   "Label4",   "Label5",  "bnCreate",
    "bnViewKey",  "bnChgPwd",   "grpOptions", "grpAction", "grpMode", "grpEncDec", "labSrcText",
    "labDstText", "labFile1",   "labFile2",   "bnFile1",  "bnFile2",  "bnExec",
};

// The room the control's style leaves its caption, in its place now.
int Room(const QWidget& control) {
  if (qobject_cast<const QLabel*>(&control) != nullptr) return control.contentsRect().width();
  const auto* button = qobject_cast<const QAbstractButton*>(&control);
  if (button == nullptr) {
    ADD_FAILURE() << "not a captioned control";
    return 0;
  }
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const bool radio = qobject_cast<const QRadioButton*>(&control) != nullptr;
  return control.style()
      ->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, &control)
      .width();
}

void ExpectCaptionFits(const QWidget& control) {
  SCOPED_TRACE(control.objectName().isEmpty() ? control.property("text").toString().toStdString()
                                              : control.objectName().toStdString());
  const QFontMetrics metrics = control.fontMetrics();
  if (const auto* box = qobject_cast<const QGroupBox*>(&control)) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    EXPECT_GE(title.width(), metrics.horizontalAdvance(box->title()));
    EXPECT_TRUE(box->rect().contains(title)) << "the title runs out of its box";
    if (const auto* group = dynamic_cast<const TRadioGroup*>(box)) {
      for (int index = 0; index < group->Count(); ++index) ExpectCaptionFits(*group->Item(index));
    }
    return;
  }
  const QString text = control.property("text").toString();
  EXPECT_LE(metrics.horizontalAdvance(text), Room(control)) << text.toStdString();
}

// Every shown control inside its parent, and no two shown ones of a parent on top of each other.
void ExpectNothingClippedOrOverlapping(const QWidget& parent) {
  const QList<QWidget*> children = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (qsizetype one = 0; one < children.size(); ++one) {
    const QWidget& child = *children[one];
    if (child.isWindow() || !Shown(child)) continue;
    SCOPED_TRACE(child.objectName().toStdString());
    EXPECT_TRUE(parent.rect().contains(child.geometry())) << "runs out of " << parent.objectName().toStdString();
    for (qsizetype other = one + 1; other < children.size(); ++other) {
      const QWidget& sibling = *children[other];
      if (sibling.isWindow() || !Shown(sibling)) continue;
      EXPECT_FALSE(child.geometry().intersects(sibling.geometry())) << "covers " << sibling.objectName().toStdString();
    }
    if (qobject_cast<const QGroupBox*>(&child) != nullptr) ExpectNothingClippedOrOverlapping(child);
  }
}

class DemoCaptions : public ::testing::Test {
 protected:
  ModalAnswers answers;
  TForm1 form;
};

TEST_F(DemoCaptions, EveryCaptionIsShownWholeForEveryActionAndMode) {
  const QString face = QFontInfo(form.font()).family();
  SCOPED_TRACE("face " + face.toStdString());
  // The run without the preferred face must really go without it.
  if (const QString absent = AbsentFace(); !absent.isEmpty()) {
    ASSERT_NE(face, absent);
  }
  form.show();
  for (int action = 0; action < 4; ++action) {
    for (int mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(testing::Message() << "action " << action << ", mode " << mode);
      Choose(form, action, mode);
      for (const char* name : kCaptioned) {
        const QWidget& control = Control(form, name);
        if (Shown(control)) ExpectCaptionFits(control);
      }
      ExpectNothingClippedOrOverlapping(form);
      EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the window's size is fixed";
      EXPECT_EQ(form.grpEncDec->geometry().right(), form.grpOptions->geometry().right())
          << "the lower group spans the window as the upper ones do";
    }
  }
}

}  // namespace
