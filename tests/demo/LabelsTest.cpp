// The lower area's labels for every action and mode: which memo, file field
// and browse button is shown, what its label reads, and how the mode items
// read, whatever order the choices are made in.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "demo/Label.h"
#include "demo/Memo.h"
#include "demo/RadioGroup.h"
#include "tests/demo/DemoTest.h"

namespace {

using namespace DemoTest;

// One row is one expected state of the lower area. action and mode are the item indexes to choose
// in the two radio groups, and the four caption fields stand for the two memos and the two file
// fields.
struct LabelsRow {
  int action;
  int mode;
  const char* modeShown;
  // nullptr: the label and its controls are hidden.
  const char* source;
  const char* destination;
  const char* file1;
  const char* file2;
};

// Sorted by action, then mode, with four modes to an action, because the mode-first test finds its
// row by position: action 2, mode 3 is row 2 * 4 + 3 = 11. A row added, dropped or moved breaks
// that lookup.
const LabelsRow kLabels[] = {
    {0, 0, "Text to Text", "Source Data:", "Encoded Data (UUE):", nullptr, nullptr},
    {0, 1, "Text to File", "Source Data:", nullptr, "Destination File:", nullptr},
    {0, 2, "File to File", nullptr, nullptr, "Source File:", "Destination File:"},
    {0, 3, "File to Text", nullptr, "Encoded Data (UUE):", "Source File:", nullptr},
    {1, 0, "Text to Text", "Destination Data:", "Encoded Data (UUE):", nullptr, nullptr},
    {1, 1, "Text to File", nullptr, "Encoded Data (UUE):", "Destination File:", nullptr},
    {1, 2, "File to File", nullptr, nullptr, "Source File:", "Encoded Source File:"},
    {1, 3, "File to Text", "Destination Data:", nullptr, "Source File:", nullptr},
    {2, 0, "Text to Text", "Data to be Signed:", "Detached Signature (UUE):", nullptr, nullptr},
    {2, 1, "Text to File", "Data to be Signed:", nullptr, "Detached Signature:", nullptr},
    {2, 2, "File to File", nullptr, nullptr, "File to be Signed:", "Detached Signature:"},
    {2, 3, "File to Text", nullptr, "Detached Signature (UUE):", "File to be Signed:", nullptr},
    {3, 0, "Text and DetSig Text", "Data to be Verified:", "Detached Signature (UUE):", nullptr, nullptr},
    {3, 1, "Text and DetSig File", "Data to be Verified:", nullptr, "Detached Signature:", nullptr},
    {3, 2, "File and DetSig File", nullptr, nullptr, "File to be Verified:", "Detached Signature:"},
    {3, 3, "File and DetSig Text", nullptr, "Detached Signature (UUE):", "File to be Verified:", nullptr},
};

// The place of a name in either list is its mode number, so both lists must keep the item order of
// the mode group.
const QStringList kPlainModes = {"Text to Text", "Text to File", "File to File", "File to Text"};
const QStringList kVerifyModes = {"Text and DetSig Text", "Text and DetSig File", "File and DetSig File",
                                  "File and DetSig Text"};

void ExpectRow(const TForm1& form, const LabelsRow& row) {
  SCOPED_TRACE(testing::Message() << "action " << row.action << ", mode " << row.mode);
  EXPECT_EQ(form.grpAction->ItemIndex(), row.action);
  EXPECT_EQ(form.grpMode->ItemIndex(), row.mode);
  EXPECT_EQ(form.grpMode->ItemText(row.mode), QString::fromLatin1(row.modeShown));
  // The whole list is compared, not just the chosen item, so a name left over from the other set
  // is noticed in an item that is not selected.
  EXPECT_EQ(ModeItems(form), row.action == 3 ? kVerifyModes : kPlainModes);

  // A label and its controls must appear and vanish together. The text is compared only while the
  // label is shown, since a hidden label may still hold the caption of an earlier choice.
  const auto expectPart = [](const char* expected, const TLabel* label,
                             std::initializer_list<const QWidget*> controls) {
    // Four parts go through the same lambda, so the label's name in the trace tells which one
    // failed.
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(Shown(*label), expected != nullptr);
    for (const QWidget* control : controls) EXPECT_EQ(Shown(*control), expected != nullptr);
    if (expected != nullptr) {
      EXPECT_EQ(label->text(), QString::fromLatin1(expected));
    }
  };
  expectPart(row.source, form.labSrcText, {form.mSrcText});
  expectPart(row.destination, form.labDstText, {form.mDstText});
  expectPart(row.file1, form.labFile1, {form.edFile1, form.bnFile1});
  expectPart(row.file2, form.labFile2, {form.edFile2, form.bnFile2});
}

class DemoLabels : public ::testing::Test {
 protected:
  // Declared before form, so it is built first and destroyed last, and a modal window opened while
  // the form is being made already finds its timer running.
  ModalAnswers answers;
  TForm1 form;
};

TEST_F(DemoLabels, EveryActionAndModeChosenActionFirst) {
  for (const LabelsRow& row : kLabels) {
    Choose(form, row.action, row.mode);
    ExpectRow(form, row);
  }
}

// Modes outer, actions inner, from the last row back: each label is hidden and
// shown again by other choices than in the table's order.
TEST_F(DemoLabels, EveryActionAndModeChosenModeFirst) {
  for (int mode = 3; mode >= 0; --mode) {
    for (int action = 3; action >= 0; --action) {
      // From the second pass of the inner loop on, this clicks a mode that is already chosen,
      // which must change nothing.
      form.grpMode->Item(mode)->click();
      form.grpAction->Item(action)->click();
      ExpectRow(form, kLabels[action * 4 + mode]);
    }
  }
}

TEST_F(DemoLabels, AHiddenLabelKeepsItsTextUntilItIsShownAgain) {
  Choose(form, 2, 1);
  EXPECT_EQ(form.labFile1->text(), QStringLiteral("Detached Signature:"));
  form.grpMode->Item(0)->click();  // labFile1 hidden
  // The row for action 1, mode 0 has no first file caption, so the text from action 2, mode 1 has
  // to survive this change.
  form.grpAction->Item(1)->click();
  EXPECT_FALSE(Shown(*form.labFile1));
  EXPECT_EQ(form.labFile1->text(), QStringLiteral("Detached Signature:"));
  form.grpMode->Item(3)->click();  // shown again, for decoding
  EXPECT_EQ(form.labFile1->text(), QStringLiteral("Source File:"));
}

TEST_F(DemoLabels, ChoosingVerifyAgainOrCallingTheHandlerTwiceKeepsTheModeNames) {
  Choose(form, 3, 1);
  form.grpAction->Item(3)->click();
  // Called directly, with no change of choice before it: the verify names must come out the same
  // and mode 1 must stay selected.
  form.grpModeClick();
  form.grpModeClick();
  EXPECT_EQ(ModeItems(form), kVerifyModes);
  EXPECT_EQ(form.grpMode->ItemIndex(), 1);
  form.grpAction->Item(1)->click();
  EXPECT_EQ(ModeItems(form), kPlainModes);
  EXPECT_EQ(form.grpMode->ItemIndex(), 1);
}

TEST_F(DemoLabels, ACaptionLongerThanItsPlaceIsShownWhole) {
  Choose(form, 1, 2);
  const TLabel* label = form.labFile2;
  EXPECT_EQ(label->text(), QStringLiteral("Encoded Source File:"));
  // The label must have grown to its text yet end before the field. Both share a parent, so their
  // coordinates compare directly.
  EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
  EXPECT_LE(label->geometry().right(), form.edFile2->geometry().left()) << "the caption runs into its field";
}

}  // namespace
