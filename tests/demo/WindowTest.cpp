// The window as it is built: every control with its place, parent, tab order
// and text; the state right after start-up; the default passphrase setting;
// the file browse buttons; the default display of exceptions; and the
// keyboard and cursor state that reaches the random pool while idle.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "component/Tarnwick.h"
#include "demo/DemoSettings.h"
#include "demo/Label.h"
#include "demo/Memo.h"
#include "demo/RadioGroup.h"
#include "engine/core/RandomPool.h"
#include "platform/InputState.h"
#include "tests/demo/DemoTest.h"

namespace {

using namespace DemoTest;

// What the window must show for one control. rect is x, y, width and height within the parent, not
// within the window: edUserID at 46, 19 inside grpKey1 at 3, 1 lies at 49, 20 in the form.
struct ControlRow {
  const char* name;
  const char* kind;    // the Qt class the control is (or derives from)
  const char* parent;  // "Form1" for the window itself
  QRect rect;
  int tab;           // place in the tab order within the parent; -1: not a tab stop
  const char* text;  // caption or text as the window shows it after start-up
  const char* hint;
};

// Tab numbers start again at 0 within each parent, so they order controls only together with the
// parent's own number. For labels the width is a lower bound, as they grow to their text. The
// parent named by a row must have a row of its own unless it is Form1, because the tab order test
// looks it up.
const ControlRow kControls[] = {
    {"grpKey1", "QGroupBox", "Form1", {3, 1, 372, 106}, 0, "Secret Key Pair", ""},
    {"Label1", "QLabel", "grpKey1", {9, 23, 37, 13}, -1, "UserID:", ""},
    {"Label2", "QLabel", "grpKey1", {9, 47, 24, 13}, -1, "Pwd:", ""},
    {"Label3", "QLabel", "grpKey1", {7, 78, 56, 13}, -1, "Fingerprint:", ""},
    {"Label4", "QLabel", "grpKey1", {107, 23, 41, 13}, -1, "KeySize:", ""},
    {"Label5", "QLabel", "grpKey1", {107, 47, 59, 13}, -1, "SubKeySize:", ""},
    {"edUserID", "QLineEdit", "grpKey1", {46, 19, 53, 21}, 0, "321", "Name of your key"},
    {"edPwd", "QLineEdit", "grpKey1", {46, 43, 53, 21}, 1, "479", ""},
    {"edKeySize", "QLineEdit", "grpKey1", {167, 19, 34, 21}, 2, "1024", "Value from 512 to 1024  (Default 1024)"},
    {"edSubKeySize", "QLineEdit", "grpKey1", {167, 43, 34, 21}, 3, "2048", "Value from 512 and higher (Default 2048)"},
    {"bnCreate", "QPushButton", "grpKey1", {206, 19, 94, 22}, 4, "Generate Key", ""},
    {"edFpt", "QLineEdit", "grpKey1", {64, 75, 301, 21}, 5, "", ""},
    {"bnViewKey",
     "QPushButton",
     "grpKey1",
     {307, 19, 57, 45},
     6,
     "View Key",
     "See generated key in the ASCII-Armored mode"},
    {"bnChgPwd", "QPushButton", "grpKey1", {207, 44, 93, 21}, 7, "Change Passwd", ""},
    {"grpOptions", "QGroupBox", "Form1", {379, 1, 320, 106}, 1, "PGP Operation Options", ""},
    {"grpAction", "QGroupBox", "grpOptions", {8, 15, 164, 82}, 0, "Action", ""},
    {"grpMode", "QGroupBox", "grpOptions", {176, 15, 136, 82}, 1, "Mode", ""},
    {"grpEncDec",
     "QGroupBox",
     "Form1",
     {3, 112, 696, 183},
     2,
     "PGP Operations. Key's Password is taken from the appropriate Pwd field when required",
     ""},
    {"labSrcText", "QLabel", "grpEncDec", {8, 16, 37, 13}, -1, "Source Data:", ""},
    {"labDstText", "QLabel", "grpEncDec", {352, 16, 76, 13}, -1, "Encoded Data (UUE):", ""},
    {"labFile1", "QLabel", "grpEncDec", {8, 133, 37, 13}, -1, "File #1:", ""},
    {"labFile2", "QLabel", "grpEncDec", {8, 157, 37, 13}, -1, "File #2:", ""},
    {"mSrcText",
     "QPlainTextEdit",
     "grpEncDec",
     {8, 29, 335, 92},
     0,
     "You can type your text to encode here.\r\nThe results of the encoding \r\n"
     "will be displayed in 'Encoded (UUE)' field.",
     ""},
    {"mDstText", "QPlainTextEdit", "grpEncDec", {352, 29, 335, 92}, 1, "", ""},
    {"edFile1", "QLineEdit", "grpEncDec", {111, 129, 295, 21}, 2, "", ""},
    {"bnFile1", "QPushButton", "grpEncDec", {407, 129, 60, 22}, 3, "Browse...", ""},
    {"edFile2", "QLineEdit", "grpEncDec", {111, 153, 295, 21}, 4, "", ""},
    {"bnFile2", "QPushButton", "grpEncDec", {407, 153, 60, 22}, 5, "Browse...", ""},
    {"bnExec", "QPushButton", "grpEncDec", {548, 141, 140, 24}, 6, "Execute PGP operation!", ""},
};

QString TextOf(const QWidget& control) {
  // The memo comes first and is read through its own Text(), since the table expects line breaks
  // as carriage return and line feed, which QPlainTextEdit does not keep in its plain text. A
  // control of no listed kind yields an empty string.
  if (const auto* memo = dynamic_cast<const TMemo*>(&control)) return QString::fromStdString(memo->Text());
  if (const auto* group = qobject_cast<const QGroupBox*>(&control)) return group->title();
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) return edit->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  return {};
}

// True for the three group boxes placed directly on the form. grpAction and grpMode are group
// boxes too, but sit in grpOptions, so they count as tab stops of their own.
bool IsContainer(const ControlRow& row) {
  return QLatin1String(row.kind) == QLatin1String("QGroupBox") && QLatin1String(row.parent) == QLatin1String("Form1");
}

const ControlRow& RowOf(const char* name) {
  for (const ControlRow& row : kControls) {
    if (QLatin1String(row.name) == QLatin1String(name)) return row;
  }
  // Form1 has no row either, so asking for the parent of a top-level group ends here. The tab
  // order test leaves those groups out before it sorts.
  throw std::logic_error(name);
}

// Runs the event loop until it is about to wait for events, so the window's idle handler has run.
void RunUntilIdle() {
  QEventLoop loop;
  // aboutToBlock comes when no event is left to handle. quit() interrupts the dispatcher at that
  // point, so the loop ends instead of going on to wait.
  const auto connection = QObject::connect(QAbstractEventDispatcher::instance(),
                                           &QAbstractEventDispatcher::aboutToBlock, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
}

class DemoWindow : public ::testing::Test {
 protected:
  // The fixture holds the answers but no form: each test builds its own, because some have to
  // prepare settings before the window is made. The answers therefore also outlive the form.
  ModalAnswers answers;
};

TEST_F(DemoWindow, EveryControlHasItsParentPlaceTextAndHint) {
  TForm1 form;
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    QWidget& control = Control(form, row.name);
    // inherits() goes up the chain of base classes, so a derived control passes under the name of
    // its Qt base class.
    EXPECT_TRUE(control.inherits(row.kind)) << control.metaObject()->className();
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(control.parentWidget(), nullptr);
    EXPECT_EQ(control.parentWidget()->objectName(), QString::fromLatin1(row.parent));
    EXPECT_EQ(TextOf(control), QString::fromLatin1(row.text));
    EXPECT_EQ(control.toolTip(), QString::fromLatin1(row.hint));
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
      // A caption keeps its place and height and grows to its text, never narrower than placed.
      EXPECT_EQ(control.pos(), row.rect.topLeft());
      EXPECT_EQ(control.height(), row.rect.height());
      EXPECT_GE(control.width(), row.rect.width());
      EXPECT_GE(control.width(), label->fontMetrics().horizontalAdvance(label->text()));
    } else {
      EXPECT_EQ(control.geometry(), row.rect);
    }
    if (row.tab >= 0 && !IsContainer(row)) {
      const auto* radioGroup = dynamic_cast<const TRadioGroup*>(&control);
      // The radio group takes the focus through its items, so its first button is tested in place
      // of the box.
      const QWidget& focusTarget = radioGroup != nullptr ? *radioGroup->Item(0) : control;
      // Tests the tab bit alone, so a control that also takes focus by click passes as well.
      EXPECT_TRUE(focusTarget.focusPolicy() & Qt::TabFocus);
    }
  }
}

TEST_F(DemoWindow, TabMovesThroughTheGroupsAndTheirControlsInOrder) {
  TForm1 form;
  // The tab stops in order: the window's groups by their places, then the controls within each.
  std::vector<const ControlRow*> stops;
  for (const ControlRow& row : kControls) {
    if (row.tab >= 0 && !IsContainer(row)) stops.push_back(&row);
  }
  // Sorts by the parent's number, then by the control's own. edPwd gives (0, 1), grpMode (1, 1)
  // and mSrcText (2, 0), so they come in that order although mSrcText has the lowest number of its
  // own.
  std::sort(stops.begin(), stops.end(), [](const ControlRow* left, const ControlRow* right) {
    return std::pair(RowOf(left->parent).tab, left->tab) < std::pair(RowOf(right->parent).tab, right->tab);
  });
  // Where a control comes in the window's focus chain; a radio group is reached at its first item.
  const auto placeInChain = [&form](const ControlRow& row) {
    const QWidget& control = Control(form, row.name);
    const auto* group = dynamic_cast<const TRadioGroup*>(&control);
    const QWidget* target = group != nullptr ? group->Item(0) : &control;
    int place = 0;
    // The focus chain is a ring, so coming back to the form means that the target was not met.
    // Places also count widgets that are not in the table, which leaves gaps; only their order
    // matters.
    for (QWidget* widget = form.nextInFocusChain(); widget != &form; widget = widget->nextInFocusChain()) {
      ++place;
      if (widget == target) return place;
    }
    // The lambda returns a value, which rules out the ASSERT macros, so the failure is recorded
    // here and some number is returned.
    ADD_FAILURE() << row.name << " is not in the focus chain";
    return 0;
  };
  // Starts at 1 to compare each stop with the one before it. If all neighbours are in order, so is
  // the whole list.
  for (std::size_t index = 1; index < stops.size(); ++index) {
    EXPECT_LT(placeInChain(*stops[index - 1]), placeInChain(*stops[index]))
        << stops[index - 1]->name << " comes before " << stops[index]->name;
  }
}

TEST_F(DemoWindow, StartsWithTheFirstLabelsRowNoKeyAndTheDefaultPassphraseMasked) {
  TForm1 form;
  form.show();
  EXPECT_TRUE(answers.Seen().empty()) << "the SDK library is found: no warning";

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarnwick Demo - https://tarnwick.example.org"));
  // The controls' 299 rows and the status line under them, empty before any operation.
  EXPECT_EQ(form.size(), QSize(700, 319));
  EXPECT_EQ(form.sbStatus->geometry(), QRect(0, 299, 700, 20));
  EXPECT_TRUE(form.sbStatus->currentMessage().isEmpty());
  // Equal limits mean that the window has a fixed size.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  const QPoint offCentre = form.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  // Centres are whole pixels, so rounding may shift each axis by one, two in all.
  EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << ", " << offCentre.y();
  EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));

  EXPECT_EQ(form.grpAction->ItemIndex(), 0);
  EXPECT_EQ(form.grpMode->ItemIndex(), 0);
  EXPECT_EQ(QStringList({form.grpAction->ItemText(0), form.grpAction->ItemText(1), form.grpAction->ItemText(2),
                         form.grpAction->ItemText(3)}),
            QStringList({"Encode Data", "Decode Data", "Create Detached Signature", "Verify Detached Signature"}));
  EXPECT_EQ(ModeItems(form), QStringList({"Text to Text", "Text to File", "File to File", "File to Text"}));
  for (QWidget* control :
       std::initializer_list<QWidget*>{form.labSrcText, form.mSrcText, form.labDstText, form.mDstText}) {
    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
  }
  // Action 0 with mode 0 uses both memos and no file, so the two file lines start hidden.
  for (QWidget* control : std::initializer_list<QWidget*>{form.labFile1, form.edFile1, form.bnFile1, form.labFile2,
                                                          form.edFile2, form.bnFile2}) {
    EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
  }

  EXPECT_TRUE(form.KeyPair().empty());
  EXPECT_TRUE(form.edFpt->text().isEmpty());
  EXPECT_TRUE(form.edFpt->isReadOnly());
  EXPECT_EQ(form.edFpt->font().family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(form.edPwd->text(), QString::fromLatin1(DemoSettings::kDefaultPassphrase));
  EXPECT_EQ(form.edPwd->echoMode(), QLineEdit::Password);
  // echoMode is only the setting; this checks that the text drawn in the field does not contain
  // the passphrase.
  EXPECT_FALSE(form.edPwd->displayText().contains(form.edPwd->text()));

  for (const TMemo* memo : {form.mSrcText, form.mDstText}) {
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }
  EXPECT_EQ(form.mDstText->font().family(), QStringLiteral("Courier New"));

  EXPECT_EQ(form.ofd->fileMode(), QFileDialog::AnyFile);
  // Fatal, because first() on an empty list is not allowed.
  ASSERT_FALSE(form.ofd->selectedFiles().isEmpty());
  // Only the last part is compared, as the dialog reports the name with a folder before it.
  EXPECT_EQ(QFileInfo(form.ofd->selectedFiles().first()).fileName(), QStringLiteral("Browse for file"));
}

TEST_F(DemoWindow, PassphraseFieldStartsWithTheConfiguredSetting) {
  QSettings settings(QString::fromLatin1(DemoSettings::kOrganization), QString::fromLatin1(DemoSettings::kApplication));
  // Has to be stored before the form is made, since the test expects the field to be filled during
  // construction.
  settings.setValue(QString::fromLatin1(DemoSettings::kDefaultPassphraseKey), QStringLiteral("configured"));
  settings.sync();
  TForm1 form;
  // Removed as soon as the form has read it, because a stored setting outlives the test, and the
  // start-up test expects the built-in default.
  settings.remove(QString::fromLatin1(DemoSettings::kDefaultPassphraseKey));
  EXPECT_EQ(form.edPwd->text(), QStringLiteral("configured"));
}

// ---------------------------------------------------------------------------
// The browse buttons.

QLineEdit* NameField(QWidget& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

TEST_F(DemoWindow, BrowseWithAnEmptyFieldOpensWithNoNameAndTakesAFileThatDoesNotExistYet) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString newFile = folder.filePath(QStringLiteral("not-there-yet.asc"));
  TForm1 form;
  // Action 0, mode 1 writes to a file, which is when the first file field and its button are
  // shown.
  Choose(form, 0, 1);
  form.edFile1->clear();
  // Differs from the expected empty name, so the test also fails if the dialog was never looked at
  // or its name field was not found.
  QString nameShown = QStringLiteral("(not looked at)");
  bool sameDialog = false;
  // The answer has to be queued before the click, because click() does not return until the dialog
  // has closed.
  answers.Then(Inspect(
      [&](QWidget& dialog) {
        sameDialog = &dialog == form.ofd;
        if (QLineEdit* name = NameField(dialog)) nameShown = name->text();
      },
      ChooseFile(newFile)));
  form.bnFile1->click();
  EXPECT_TRUE(sameDialog);
  EXPECT_EQ(nameShown, QString());
  EXPECT_EQ(form.edFile1->text(), newFile);
}

TEST_F(DemoWindow, BrowseCancelledLeavesTheFieldAsItWas) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString typed = folder.filePath(QStringLiteral("keep.txt"));
  TForm1 form;
  // The second file field is shown only in mode 2.
  Choose(form, 0, 2);
  form.edFile2->setText(typed);
  QString nameShown;
  answers.Then(Inspect(
      [&](QWidget& dialog) {
        if (QLineEdit* name = NameField(dialog)) nameShown = name->text();
      },
      Cancel()));
  form.bnFile2->click();
  // The field holds a full path, but the dialog splits off the folder and shows the file name
  // alone.
  EXPECT_EQ(nameShown, QStringLiteral("keep.txt"));
  EXPECT_EQ(form.edFile2->text(), typed);
  ASSERT_EQ(answers.Seen().size(), 1u);
  // A window with no answer left is rejected just as Cancel() does it, so this flag is what tells
  // that the queued answer closed the dialog.
  EXPECT_TRUE(answers.Seen()[0].answered);
}

TEST_F(DemoWindow, BrowseOffersOneFilterThatShowsFilesWithoutADot) {
  TForm1 form;
  Choose(form, 0, 3);
  QStringList filtersShown;
  QStringList patterns;
  answers.Then(Inspect(
      [&](QWidget& dialog) {
        if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
          for (int index = 0; index < types->count(); ++index) filtersShown << types->itemText(index);
        }
        if (auto* model = dialog.findChild<QFileSystemModel*>()) patterns = model->nameFilters();
      },
      Cancel()));
  form.bnFile1->click();
  EXPECT_EQ(filtersShown, QStringList({"All files (*.*)"}));
  // Matching takes a pattern such as *.* literally, with a dot required, so README passes only if
  // the dialog's file model was given a wider one. If no model was found, patterns is empty and
  // nothing matches.
  EXPECT_TRUE(QDir::match(patterns, QStringLiteral("README"))) << patterns.join(' ').toStdString();
  EXPECT_TRUE(QDir::match(patterns, QStringLiteral("message.asc")));
}

TEST_F(DemoWindow, TheTextWindowTellsWhetherItClosedWithOkAndIsGoneAfterwards) {
  // The two answers are used in order, one for each window. The text window is no message box, so
  // PressOk() accepts it as a dialog, while CloseWindow() uses the close box, which must count as
  // not accepted.
  answers.Then(PressOk()).Then(CloseWindow());
  EXPECT_TRUE(ShowTextDialog(QStringLiteral("Accepted"), QStringLiteral("one\ntwo"), false));
  EXPECT_FALSE(ShowTextDialog(QStringLiteral("Closed"), QString(), true));
  ASSERT_EQ(answers.Seen().size(), 2u);
  // topLevelWidgets() lists hidden windows too, so a text window that was hidden but never
  // destroyed would be found here.
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_NE(window->windowTitle(), QStringLiteral("Accepted"));
    EXPECT_NE(window->windowTitle(), QStringLiteral("Closed"));
  }
}

// ---------------------------------------------------------------------------
// The application's default display of exceptions.

class ThrowingObject final : public QObject {
 public:
  bool event(QEvent* event) override {
    // Only the posted user event throws. Others, such as those Qt sends by itself, go to the base
    // class.
    if (event->type() == QEvent::User) throw Tarnwick::Exception("raised in a handler");
    return QObject::event(event);
  }
};

class QuittingObject final : public QObject {
 public:
  explicit QuittingObject(QEventLoop& loop) : loop_(loop) {}
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    loop_.quit();
    return true;
  }

 private:
  // Held by reference, so the loop has to outlive this object; the test declares the loop first.
  QEventLoop& loop_;
};

TEST_F(DemoWindow, AnExceptionLeavingAnEventHandlerIsShownAndTheLoopGoesOn) {
  ThrowingObject thrower;
  QEventLoop loop;
  QuittingObject later(loop);
  answers.Then(PressOk());
  // Posted events of equal priority are delivered in the order they were posted, and postEvent()
  // takes ownership of each. If the message box's nested loop delivers the second one, quit() only
  // marks the outer loop, which then ends after the box has closed.
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&later, new QEvent(QEvent::User));
  loop.exec();  // ends when the event posted after the throwing one has been handled
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].title, QString::fromLatin1(kTitle));
  EXPECT_EQ(answers.Seen()[0].text, QStringLiteral("raised in a handler"));
}

// ---------------------------------------------------------------------------
// Keyboard and cursor state for the random pool.

TEST_F(DemoWindow, KeysTypedInTheWindowReachTheRandomPoolWhenTheLoopIsIdle) {
  TForm1 form;
  form.show();
  // Lets the events of showing the window run out first, so that they are not counted as the key
  // press below.
  RunUntilIdle();
  auto& pool = TarnwickEngine::RandomPool::Global();
  const std::uint64_t before = pool.CollectedEventBits();

  // A press without its release, since keyClick() would let the key go before the state could be
  // read.
  QTest::keyPress(form.edUserID, Qt::Key_Q);
  EXPECT_EQ(Platform::ReadKeyboardState()['Q'], 0x80);
  // The press reaches the pool when the loop becomes idle, so the count is compared only after
  // this run.
  RunUntilIdle();
  EXPECT_GT(pool.CollectedEventBits(), before);

  QTest::keyRelease(form.edUserID, Qt::Key_Q);
  EXPECT_EQ(Platform::ReadKeyboardState()['Q'], 0);
  QTest::mousePress(form.bnCreate, Qt::RightButton);
  // The right mouse button shares the keyboard table, at its own index, and is set and cleared
  // like a key.
  EXPECT_EQ(Platform::ReadKeyboardState()[0x02], 0x80);
  QTest::mouseRelease(form.bnCreate, Qt::RightButton);
  EXPECT_EQ(Platform::ReadKeyboardState()[0x02], 0);
}

TEST_F(DemoWindow, CursorPositionComesFromTheWindowToolkit) {
  TForm1 form;
  QCursor::setPos(123, 45);
  const Platform::CursorPosition position = Platform::ReadCursorPosition();
  // Compared with what Qt reports and not with 123, 45, because a platform may leave the cursor
  // somewhere else.
  EXPECT_EQ(QPoint(position.x, position.y), QCursor::pos());
}

}  // namespace
