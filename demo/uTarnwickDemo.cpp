/*
 * Builds the demo window, shows the fields that the chosen action and mode need, and hands their
 * contents to the component. Controls are built first, then connected, then FormCreate makes the
 * first update, which reads both radio groups. The handlers share sKeyPair: generating fills it,
 * and viewing, changing the user ID and executing use it. The tests in grpModeClick and the table
 * in bnExecClick describe the same use of the fields, so a change to one needs the other. A call
 * that returns false is reported in the status line and, as a rule, a message; an exception passes
 * on to RunHandler.
 */
#include "demo/uTarnwickDemo.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "demo/CaptionFit.h"
#include "demo/DemoApplication.h"
#include "demo/DemoSettings.h"
#include "demo/IntegerText.h"
#include "demo/Label.h"
#include "demo/Memo.h"
#include "demo/ProgressWindow.h"
#include "demo/RadioGroup.h"

namespace {

// The coordinates in BuildControls are laid out for this width; the caption fit may make the
// window wider.
constexpr int kClientWidth = 700;
// The controls' part of the window, and the status line under it.
constexpr int kClientHeight = 299;
constexpr int kStatusHeight = 20;

// 8 points at 96 dots per inch.
constexpr int kFontPixels = 11;

// The file dialog's one filter: described as "All files (*.*)", it shows every
// file, those without a dot in their name included. The dialog shows the text
// before the last parenthesis and matches with the pattern inside it.
constexpr const char* kAllFilesFilter = "All files (*.*) (*)";

// Two lines; the CR between them is the line break of the warning.
constexpr const char* kNoSdkWarning =
    "File \"PGP_SDK.DLL\" not found, demo will not functioning.\r"
    "Installation of the Tarnwick SDK required.";

QString Latin1(const char* text) { return QString::fromLatin1(text); }

// A size in pixels keeps the text in step with the pixel coordinates of the controls, whatever the
// resolution of the screen. 8 points at 96 dots per inch come to 8 * 96 / 72 = 10.67, hence the 11
// of kFontPixels.
QFont PixelFont(const char* family, int pixels) {
  QFont font(Latin1(family));
  font.setPixelSize(pixels);
  return font;
}

// Gives the widget back under its own type, so that one expression can create, name, place and
// store it.
template <typename Widget>
Widget* Named(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(Latin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& text) {
  auto* edit = Named(new QLineEdit(text, parent), name, left, top, width, height);
  // A line edit made with a text has its cursor at the end; at the start, the beginning of a text
  // longer than the field stays in view.
  edit->setCursorPosition(0);
  return edit;
}

QPushButton* NewButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                       const char* caption) {
  return Named(new QPushButton(Latin1(caption), parent), name, left, top, width, height);
}

TLabel* NewLabel(QWidget* parent, const char* name, int left, int top, int width, int height, const char* caption) {
  auto* label = new TLabel(Latin1(caption), parent);
  label->setObjectName(Latin1(name));
  label->Place(left, top, width, height);
  return label;
}

// The first occurrence of pattern in text replaced (case-sensitive); text unchanged without one.
QString ReplaceFirst(const QString& text, const QString& pattern, const QString& replacement) {
  const qsizetype at = text.indexOf(pattern);
  if (at < 0) return text;
  QString result = text;
  return result.replace(at, pattern.size(), replacement);
}

// Guards the casts to unsigned in bnCreateClick, where -1 would turn into 4,294,967,295.
std::int32_t NonNegative(std::int32_t value) {
  if (value < 0) throw Tarnwick::ERangeError();
  return value;
}

// The row of the operation table for a mode and an action.
constexpr int Row(int mode, int action) { return mode * 4 + action; }

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

// A component call whose exception goes on with the component's reason for it.
template <typename Call>
auto WithReason(Call&& call) -> decltype(call()) {
  // Only the component's own exceptions are caught and given a reason; others pass through
  // unchanged.
  try {
    return call();
  } catch (const Tarnwick::Exception& error) {
    // The reason is fetched here, straight after the failed call. Further unwinding can call the
    // component again, as the destructor of the progress window does.
    throw EWithReason(error.what(), Tarnwick::LastErrorText());
  }
}

QString Reason() { return QString::fromStdString(Tarnwick::LastErrorText()); }

// One decimal place: 2340 ms elapsed reads "2.3 s".
QString Seconds(const QElapsedTimer& timer) {
  return QString::number(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// The size of a file named as the user typed it; 0 when it cannot be read.
std::uint64_t FileSize(const std::string& name) {
  std::error_code error;
  // The overloads with an error code report a failure without throwing. Both calls share one code,
  // and file_size() sets it last. If absolute() fails it gives an empty path, for which
  // file_size() fails too, so one test covers both.
  const std::uintmax_t size = std::filesystem::file_size(std::filesystem::absolute(name, error), error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// The hourglass, from construction to destruction, on every way out.
class TWaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each set needs one restore. The progress window only
  // changes the top entry and relies on this one being there.
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time in its destructor.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TForm1::TForm1() {
  BuildControls();
  ConnectHandlers();
  FormCreate();
}

// Defaulted here, where TCaptionFit is a complete type, as deleting what captionFit_ owns
// requires.
TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Latin1(kFormCaption));
  // A dialog-style frame: a close box, no minimise or maximise box, fixed size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // 299 for the controls and 20 for the status bar make a height of 319.
  setFixedSize(kClientWidth, kClientHeight + kStatusHeight);
  setBackgroundRole(QPalette::Button);
  // Where these faces are missing, close narrow ones keep the designed places; with any
  // wider face the caption fit below makes room.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                             {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans Condensed")});
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans Condensed")});
  QFont::insertSubstitutions(QStringLiteral("Courier New"),
                             {QStringLiteral("Courier"), QStringLiteral("DejaVu Sans Mono")});
  setFont(PixelFont("Tahoma", kFontPixels));

  ofd = new QFileDialog(this);
  ofd->setObjectName(QStringLiteral("ofd"));
  // BrowseInto looks up the name field as a child widget of the dialog. Only Qt's own dialog has
  // such a child, so the native one must stay off.
  ofd->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  // AnyFile also takes a name that does not exist yet, which a destination field needs.
  ofd->setFileMode(QFileDialog::AnyFile);
  ofd->setAcceptMode(QFileDialog::AcceptOpen);
  ofd->setNameFilter(Latin1(kAllFilesFilter));
  ofd->selectFile(QStringLiteral("Browse for file"));

  grpKey1 = Named(new QGroupBox(QStringLiteral("Secret Key Pair"), this), "grpKey1", 3, 1, 372, 106);
  Label1 = NewLabel(grpKey1, "Label1", 9, 23, 37, 13, "UserID:");
  Label2 = NewLabel(grpKey1, "Label2", 9, 47, 24, 13, "Pwd:");
  Label3 = NewLabel(grpKey1, "Label3", 7, 78, 56, 13, "Fingerprint:");
  Label4 = NewLabel(grpKey1, "Label4", 107, 23, 41, 13, "KeySize:");
  Label5 = NewLabel(grpKey1, "Label5", 107, 47, 59, 13, "SubKeySize:");
  edUserID = NewEdit(grpKey1, "edUserID", 46, 19, 53, 21, QStringLiteral("321"));
  edUserID->setToolTip(QStringLiteral("Name of your key"));
  edPwd = NewEdit(grpKey1, "edPwd", 46, 43, 53, 21, DemoSettings::DefaultPassphrase());
  edPwd->setEchoMode(QLineEdit::Password);
  edKeySize = NewEdit(grpKey1, "edKeySize", 167, 19, 34, 21, QStringLiteral("1024"));
  edKeySize->setToolTip(QStringLiteral("Value from 512 to 1024  (Default 1024)"));
  edSubKeySize = NewEdit(grpKey1, "edSubKeySize", 167, 43, 34, 21, QStringLiteral("2048"));
  edSubKeySize->setToolTip(QStringLiteral("Value from 512 and higher (Default 2048)"));
  bnCreate = NewButton(grpKey1, "bnCreate", 206, 19, 94, 22, "Generate Key");
  edFpt = NewEdit(grpKey1, "edFpt", 64, 75, 301, 21, QString());
  edFpt->setReadOnly(true);
  edFpt->setFont(PixelFont("MS Sans Serif", kFontPixels));
  // A line edit paints its background in the Base colour. Giving it the button colour makes the
  // read-only field look like part of the window.
  QPalette fingerprintColours = edFpt->palette();
  fingerprintColours.setColor(QPalette::Base, fingerprintColours.color(QPalette::Button));
  edFpt->setPalette(fingerprintColours);
  bnViewKey = NewButton(grpKey1, "bnViewKey", 307, 19, 57, 45, "View Key");
  bnViewKey->setToolTip(QStringLiteral("See generated key in the ASCII-Armored mode"));
  bnChgPwd = NewButton(grpKey1, "bnChgPwd", 207, 44, 93, 21, "Change Passwd");
  // These captions have no ampersand shortcut, but the buddy link still lets accessibility tools
  // name a field by its label.
  Label1->setBuddy(edUserID);
  Label2->setBuddy(edPwd);
  Label3->setBuddy(edFpt);
  Label4->setBuddy(edKeySize);
  Label5->setBuddy(edSubKeySize);

  grpOptions = Named(new QGroupBox(QStringLiteral("PGP Operation Options"), this), "grpOptions", 379, 1, 320, 106);
  // The position of an item is its number in grpModeClick and bnExecClick: 0 encodes, 1 decodes, 2
  // signs, 3 verifies. Reordering the list would change what each choice does.
  grpAction =
      Named(new TRadioGroup(QStringLiteral("Action"),
                            {QStringLiteral("Encode Data"), QStringLiteral("Decode Data"),
                             QStringLiteral("Create Detached Signature"), QStringLiteral("Verify Detached Signature")},
                            grpOptions),
            "grpAction", 8, 15, 164, 82);
  // No callback is set yet, so this selection and the one in grpMode update nothing; FormCreate
  // makes up for it.
  grpAction->SetItemIndex(0);
  // The numbers of the modes count in the same way: 0 text to text, 1 text to file, 2 file to
  // file, 3 file to text. The " to " in each text matters as well, because grpModeClick searches
  // for it.
  grpMode = Named(new TRadioGroup(QStringLiteral("Mode"),
                                  {QStringLiteral("Text to Text"), QStringLiteral("Text to File"),
                                   QStringLiteral("File to File"), QStringLiteral("File to Text")},
                                  grpOptions),
                  "grpMode", 176, 15, 136, 82);
  grpMode->SetItemIndex(0);

  grpEncDec = Named(new QGroupBox(QStringLiteral("PGP Operations. Key's Password is taken from the appropriate Pwd "
                                                 "field when required"),
                                  this),
                    "grpEncDec", 3, 112, 696, 183);
  labSrcText = NewLabel(grpEncDec, "labSrcText", 8, 16, 37, 13, "Source:");
  labDstText = NewLabel(grpEncDec, "labDstText", 352, 16, 76, 13, "Encoded (UUE):");
  labFile1 = NewLabel(grpEncDec, "labFile1", 8, 133, 37, 13, "File #1:");
  labFile2 = NewLabel(grpEncDec, "labFile2", 8, 157, 37, 13, "File #2:");
  mSrcText = Named(new TMemo(grpEncDec), "mSrcText", 8, 29, 335, 92);
  mSrcText->SetLines(
      QStringLiteral("You can type your text to encode here.\n"
                     "The results of the encoding \n"
                     "will be displayed in 'Encoded (UUE)' field."));
  mDstText = Named(new TMemo(grpEncDec), "mDstText", 352, 29, 335, 92);
  mDstText->setFont(PixelFont("Courier New", kFontPixels));
  edFile1 = NewEdit(grpEncDec, "edFile1", 111, 129, 295, 21, QString());
  bnFile1 = NewButton(grpEncDec, "bnFile1", 407, 129, 60, 22, "Browse...");
  edFile2 = NewEdit(grpEncDec, "edFile2", 111, 153, 295, 21, QString());
  bnFile2 = NewButton(grpEncDec, "bnFile2", 407, 153, 60, 22, "Browse...");
  bnExec = NewButton(grpEncDec, "bnExec", 548, 141, 140, 24, "Execute PGP operation!");
  labSrcText->setBuddy(mSrcText);
  labDstText->setBuddy(mDstText);
  labFile1->setBuddy(edFile1);
  labFile2->setBuddy(edFile2);

  // Tab order: the three groups in turn, and within each its controls in order.
  std::vector<QWidget*> tabOrder = {edUserID, edPwd, edKeySize, edSubKeySize, bnCreate, edFpt, bnViewKey, bnChgPwd};
  // The radio buttons are taken from their groups here because the form keeps no pointers to them.
  for (const TRadioGroup* group : {grpAction, grpMode}) {
    for (int index = 0; index < group->Count(); ++index) tabOrder.push_back(group->Item(index));
  }
  tabOrder.insert(tabOrder.end(), {mSrcText, mDstText, edFile1, bnFile1, edFile2, bnFile2, bnExec});
  // setTabOrder() links one pair at a time; going from front to back chains the whole list.
  for (std::size_t index = 1; index < tabOrder.size(); ++index) setTabOrder(tabOrder[index - 1], tabOrder[index]);

  // Centred as wide as the captions make it.
  captionFit_ = std::make_unique<TCaptionFit>(*this);
  captionFit_->Apply();
  // Made after the caption fit, which leaves it alone: it spans the window
  // however wide that grows (resizeEvent).
  sbStatus = new QStatusBar(this);
  sbStatus->setObjectName(QStringLiteral("sbStatus"));
  sbStatus->setSizeGripEnabled(false);
  sbStatus->setGeometry(0, kClientHeight, width(), kStatusHeight);
  // The available geometry leaves out task bars and the like. Without a primary screen the window
  // is not centred and its position is left to the platform.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
  }
}

void TForm1::ConnectHandlers() {
  // Each handler runs under the application's exception display.
  const auto handler = [this](void (TForm1::*method)()) {
    // The lambda copies the method pointer, since it runs on a click, long after ConnectHandlers
    // has returned.
    return [this, method] { RunHandler([this, method] { (this->*method)(); }); };
  };
  connect(bnCreate, &QPushButton::clicked, this, handler(&TForm1::bnCreateClick));
  connect(bnViewKey, &QPushButton::clicked, this, handler(&TForm1::bnViewKeyClick));
  connect(bnChgPwd, &QPushButton::clicked, this, handler(&TForm1::bnChgPwdClick));
  connect(bnFile1, &QPushButton::clicked, this, handler(&TForm1::bnFile1Click));
  connect(bnFile2, &QPushButton::clicked, this, handler(&TForm1::bnFile2Click));
  connect(bnExec, &QPushButton::clicked, this, handler(&TForm1::bnExecClick));
  // A choice in either group can change which fields are in use, so both share one update. That
  // update changes item texts but selects nothing, so it does not call itself again.
  grpAction->SetOnClick(handler(&TForm1::grpModeClick));
  grpMode->SetOnClick(handler(&TForm1::grpModeClick));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The status bar is made late in BuildControls, so a resize can find none. It is tied to the
  // current height and width to stay at the bottom, across the whole window.
  if (sbStatus != nullptr) sbStatus->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
}

void TForm1::FormCreate() {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    // The dispatcher emits this signal before it waits for new events, so AppIdle runs each time
    // the queue has been worked off. It does not go through RunHandler.
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { AppIdle(); });
  }
  // No click has come yet; this brings captions and visible fields in line with the initial
  // selection.
  grpModeClick();
  if (!Tarnwick::SdkLoaded()) {
    QMessageBox warning(QMessageBox::Warning, QStringLiteral("Warning"),
                        Latin1(kNoSdkWarning).replace(QLatin1Char('\r'), QLatin1Char('\n')), QMessageBox::Ok, this);
    // What was looked for and where, so that the user knows what to install.
    warning.setInformativeText(QString::fromStdString(Tarnwick::SdkLibrarySearchText()));
    // exec() runs its own event loop inside the constructor, so the warning comes up before main
    // shows the window.
    warning.exec();
  }
}

void TForm1::AppIdle() { Tarnwick::FeedRandomPool(); }

void TForm1::grpModeClick() {
  const int action = grpAction->ItemIndex();
  // Verifying reads data and a signature and converts nothing, so "Text to File" becomes "Text and
  // DetSig File", and turns back for the other actions. ReplaceFirst leaves a text without the
  // pattern alone, so repeated updates do not pile up changes.
  for (int index = 0; index < grpMode->Count(); ++index) {
    const QString text = grpMode->ItemText(index);
    grpMode->SetItemText(index, action >= 3
                                    ? ReplaceFirst(text, QStringLiteral(" to "), QStringLiteral(" and DetSig "))
                                    : ReplaceFirst(text, QStringLiteral(" and DetSig "), QStringLiteral(" to ")));
  }

  const int a = grpAction->ItemIndex();
  const int m = grpMode->ItemIndex();
  // Encoding, signing and verifying take their data from the left memo or File #1. Decoding runs
  // the other way: the right memo is its source and the left one its result. With a = 1 and m = 1,
  // srcVisible is false, dstVisible true, file1Visible true and file2Visible false, which matches
  // decoding D() into File #1.
  const bool plainActions = a == 0 || a == 2 || a == 3;
  const bool srcVisible = (plainActions && (m == 0 || m == 1)) || (a == 1 && (m == 0 || m == 3));
  const bool dstVisible = (plainActions && (m == 0 || m == 3)) || (a == 1 && (m == 0 || m == 1));
  const bool file1Visible = m == 1 || m == 2 || m == 3;
  const bool file2Visible = m == 2;
  for (QWidget* control : std::initializer_list<QWidget*>{labSrcText, mSrcText}) control->setVisible(srcVisible);
  for (QWidget* control : std::initializer_list<QWidget*>{labDstText, mDstText}) control->setVisible(dstVisible);
  for (QWidget* control : std::initializer_list<QWidget*>{labFile1, edFile1, bnFile1})
    control->setVisible(file1Visible);
  for (QWidget* control : std::initializer_list<QWidget*>{labFile2, edFile2, bnFile2})
    control->setVisible(file2Visible);

  // For encoding and decoding this word goes unused; the branches that read it are those for
  // actions 2 and 3.
  const QString checked = a == 2 ? QStringLiteral("Signed") : QStringLiteral("Verified");
  if (srcVisible) {
    // Action 1 gives "Destination Data:", since decoding writes this memo; action 3 gives "Data to
    // be Verified:".
    labSrcText->SetCaption(a <= 1 ? (a == 0 ? QStringLiteral("Source") : QStringLiteral("Destination")) +
                                        QStringLiteral(" Data:")
                                  : QStringLiteral("Data to be ") + checked + QStringLiteral(":"));
  }
  if (dstVisible) {
    labDstText->SetCaption(a <= 1 ? QStringLiteral("Encoded Data (UUE):")
                                  : QStringLiteral("Detached Signature (UUE):"));
  }
  if (file1Visible) {
    if (a == 0 || a == 1) {
      labFile1->SetCaption((m == 1 ? QStringLiteral("Destination") : QStringLiteral("Source")) +
                           QStringLiteral(" File:"));
    } else if (a == 2 || a == 3) {
      // In mode 1 the data is in the memo, and File #1 is the signature, written by action 2 and
      // read by action 3. In modes 2 and 3 File #1 is the data itself.
      labFile1->SetCaption(m == 1 ? QStringLiteral("Detached Signature:")
                                  : QStringLiteral("File to be ") + checked + QStringLiteral(":"));
    }
  }
  if (file2Visible) {
    labFile2->SetCaption(a == 0   ? QStringLiteral("Destination File:")
                         : a == 1 ? QStringLiteral("Encoded Source File:")
                                  : QStringLiteral("Detached Signature:"));
  }
  // Comes last because it has to work with the captions just set, which may be longer than the
  // ones before.
  if (captionFit_) captionFit_->Apply();
}

void TForm1::BrowseInto(QLineEdit* field) {
  // Both file fields share one dialog, which remembers its last name. Without setting the name
  // first, it would offer the file chosen for the other field.
  const QString name = field->text();
  if (name.isEmpty()) {
    // selectFile() keeps the previous name for an empty one; the name field is emptied instead.
    if (auto* nameField = ofd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nameField->clear();
  } else {
    ofd->selectFile(name);
  }
  // Cancelling leaves the field as it was.
  if (ofd->exec() != QDialog::Accepted) return;
  const QStringList chosen = ofd->selectedFiles();
  if (!chosen.isEmpty()) field->setText(chosen.first());
}

void TForm1::bnFile1Click() { BrowseInto(edFile1); }

void TForm1::bnFile2Click() { BrowseInto(edFile2); }

void TForm1::bnCreateClick() {
  // The pair shown so far is gone whatever happens: so is its fingerprint.
  sKeyPair.clear();
  edFpt->clear();
  sbStatus->clearMessage();
  bool generated = false;
  QElapsedTimer timer;
  // Reading the sizes is inside the try as well: "abc" as a key size makes StrToInt throw and ends
  // like a failed generation, with an empty pair and a failure line.
  try {
    // Ends with the try block, so the normal cursor is back before a message box opens.
    const TWaitCursor hourglass;
    const std::int32_t keySize = NonNegative(StrToInt(edKeySize->text()));
    const std::int32_t subKeySize = NonNegative(StrToInt(edSubKeySize->text()));
    const std::string passphrase = TextOf(edPwd);
    const std::string userID = TextOf(edUserID);
    // winId() makes the native window if there is none yet and gives its handle, which the
    // component takes as the parent window.
    const auto parentWindow = static_cast<Tarnwick::WindowHandle>(window()->winId());
    // Started after the fields are read, so that the time shown is not that of reading them.
    timer.start();
    generated = WithReason([&] {
      return Tarnwick::GenerateKeyPair(parentWindow, userID, passphrase, sKeyPair,
                                       static_cast<std::uint32_t>(keySize), static_cast<std::uint32_t>(subKeySize));
    });
  } catch (...) {
    // Whatever the call wrote before it failed is dropped, so that later handlers do not work with
    // part of a pair.
    sKeyPair.clear();
    sbStatus->showMessage(QStringLiteral("Generate Key failed"));
    // Passed on so that RunHandler deals with the exception; the status line alone does not give
    // the reason.
    throw;
  }
  if (!generated) {
    sKeyPair.clear();
    // A random-data dialog the user cancelled needs no word of why.
    if (Tarnwick::LastErrorCode() == TarnwickEngine::kPGPError_UserAbort) {
      sbStatus->showMessage(QStringLiteral("Generate Key cancelled"));
      return;
    }
    sbStatus->showMessage(QStringLiteral("Generate Key failed: ") + Reason());
    ShowMessage(QStringLiteral("Error: Generate Key"), Reason());
    return;
  }
  // Generation hands back only the pair; its fingerprint is read from it in a second call.
  Tarnwick::TPGPKeyInfoRec info;
  Tarnwick::GetKeyInfo(sKeyPair, info);
  edFpt->setText(QString::fromStdString(info.Fingerprint));
  sbStatus->showMessage(QStringLiteral("Generated the key pair of ") + edUserID->text() + QStringLiteral(" in ") +
                        Seconds(timer));
}

void TForm1::bnViewKeyClick() {
  // The memo is read-only, so the result of the dialog has no use here.
  ShowTextDialog(QStringLiteral("ASCII-armored Key Pair"), QString::fromStdString(sKeyPair), true);
}

// Asks for a new user ID and has the component put it into sKeyPair, handing over the passphrase
// from the Pwd field.
void TForm1::bnChgPwdClick() {
  bool accepted = false;
  const QString newUserID =
      QInputDialog::getText(this, QStringLiteral("Change UserID"), QStringLiteral("Type NEW UserID"), QLineEdit::Normal,
                            QString(), &accepted);
  // Cancelling keeps the pair and the status line as they are. An empty name that was confirmed
  // goes on to the component.
  if (!accepted) return;
  sbStatus->clearMessage();
  const std::string passphrase = TextOf(edPwd);
  bool changed = false;
  QElapsedTimer timer;
  // Unlike after a failed generation, the handler does not clear sKeyPair when this fails: the
  // user still has the pair made earlier.
  try {
    const TWaitCursor hourglass;
    timer.start();
    changed = WithReason([&] { return Tarnwick::ChangeUserID(sKeyPair, passphrase, newUserID.toStdString()); });
  } catch (...) {
    // The message box says why; the line no longer tells of an earlier action.
    sbStatus->showMessage(QStringLiteral("Change Passwd failed"));
    throw;
  }
  if (changed) {
    // The field follows only after success, so a failed change leaves the old name standing.
    edUserID->setText(newUserID);
    sbStatus->showMessage(QStringLiteral("Changed the user ID of the key pair to ") + newUserID + QStringLiteral(" in ") +
                          Seconds(timer));
  } else {
    sbStatus->showMessage(QStringLiteral("Change Passwd failed: ") + Reason());
    ShowMessage(QStringLiteral("Error change UserID."), Reason());
  }
}

bool TForm1::LargeFileIntoTextAgreed(const std::string& path) {
  const std::uint64_t size = FileSize(path);
  // A file of exactly kLargeFileForText bytes passes without a question. So does one that cannot
  // be read, because FileSize gives 0 for it; the operation then has to deal with it.
  if (size <= kLargeFileForText) return true;
  QMessageBox question(QMessageBox::Question, ApplicationTitle(),
                       QStringLiteral("The result for ") + QString::fromStdString(path) + QStringLiteral(" (") +
                           ByteCount(size) + QStringLiteral(") is to go into the text."),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setInformativeText(QStringLiteral("A text this large takes long to show and much memory. Go on?"));
  // Pressing Enter without reading the question declines; only an explicit Yes goes on.
  question.setDefaultButton(QMessageBox::No);
  return question.exec() == QMessageBox::Yes;
}

// Works in stages: read the selection, measure the data, ask about a large text, make the one call
// the table picks, then show its result. The lambdas hold the arguments that the rows share, so a
// row names only its inputs, its kind of output and where the result goes.
void TForm1::bnExecClick() {
  const std::string passphrase = TextOf(edPwd);
  const int m = grpMode->ItemIndex();
  const int a = grpAction->ItemIndex();
  // Goes into a call as the name of the file to write, or comes back as the resulting text,
  // depending on outputIsFile. In mode 1 the file is File #1 for every action that writes one.
  // Mode 2 sets the name in its rows, because decoding writes File #1 while encoding and signing
  // write File #2.
  std::string output;
  if (m == 1) output = TextOf(edFile1);
  // The one pair of the window is the whole key list for encoding, decoding and verifying; signing
  // takes sKeyPair directly.
  const std::vector<std::string> keys{sKeyPair};
  Tarnwick::TSigners signers;

  // output is captured by reference, so a name that a row assigns just before the call is the one
  // used.
  const auto encode = [&](const std::string& source, bool inputIsFile, bool outputIsFile) {
    return Tarnwick::EncodeData(keys, source, inputIsFile, output, outputIsFile, {}, {}, true, false);
  };
  const auto decode = [&](const std::string& source, bool inputIsFile, bool outputIsFile) {
    return Tarnwick::DecodeData(keys, passphrase, source, inputIsFile, output, outputIsFile, signers, false);
  };
  const auto sign = [&](const std::string& source, bool inputIsFile, bool outputIsFile) {
    return Tarnwick::SignDetached(sKeyPair, passphrase, source, inputIsFile, output, outputIsFile, true);
  };
  // Takes two inputs and writes no output; what it finds out about the signature comes back in
  // signers.
  const auto verify = [&](const std::string& data, bool dataIsFile, const std::string& signature,
                          bool signatureIsFile) {
    return Tarnwick::VerifyDetached(keys, data, dataIsFile, signature, signatureIsFile, signers);
  };
  // These read a field at the moment of the call, so a row converts only the texts it needs.
  const auto S = [this] { return mSrcText->Text(); };
  const auto D = [this] { return mDstText->Text(); };
  const auto F1 = [this] { return TextOf(edFile1); };
  const auto F2 = [this] { return TextOf(edFile2); };

  // Where a successful call's result goes.
  enum class Result { SourceMemo, DestinationMemo, File1, File2, Verified };
  // The data the action works on: its size for the status line.
  const std::uint64_t dataSize = [&]() -> std::uint64_t {
    // Measured before the operation, which may overwrite a file it also reads. A memo counts in
    // UTF-8 bytes with CR LF breaks: "ab" and "c" on two lines make 5. For decoding the data is
    // the encoded side, which is the right memo in modes 0 and 1, File #2 in mode 2 and File #1 in
    // mode 3.
    switch (m) {
      case 0:
      case 1:
        return (a == 1 ? D() : S()).size();
      case 2:
        return FileSize(a == 1 ? F2() : F1());
      default:
        return FileSize(F1());
    }
  }();
  // File to Text puts what it makes of the file into a text.
  if (m == 3 && (a == 0 || a == 1) && !LargeFileIntoTextAgreed(F1())) return;

  struct Outcome {
    bool succeeded;
    Result result;
  };
  sbStatus->clearMessage();
  QElapsedTimer timer;
  // Stays empty when no row of the table applies; a call that ran and failed gives an Outcome with
  // succeeded false.
  std::optional<Outcome> outcome;
  {
    // The block ends before any result is shown, so message boxes appear without hourglass and
    // progress dialog.
    const TWaitCursor hourglass;
    // File work reports its progress; a text is through before a dialog could help.
    static const char* const kDoing[] = {"Encoding", "Decoding", "Signing", "Verifying"};
    // Must be declared after the hourglass: it is then destroyed first, and its destructor still
    // finds the override cursor it changes back.
    std::optional<TProgressWindow> progress;
    if (m != 0) progress.emplace(this, QString::fromLatin1(kDoing[a]));
    timer.start();
    outcome = WithReason([&]() -> std::optional<Outcome> {
      // Four actions to a mode make each number unique: mode 2 with action 1 is 2 * 4 + 1 = 9,
      // File to File decoding.
      switch (Row(m, a)) {
        case Row(0, 0):
          return Outcome{encode(S(), false, false), Result::DestinationMemo};
        case Row(0, 1):
          return Outcome{decode(D(), false, false), Result::SourceMemo};
        case Row(0, 2):
          return Outcome{sign(S(), false, false), Result::DestinationMemo};
        case Row(0, 3):
          return Outcome{verify(S(), false, D(), false), Result::Verified};
        case Row(1, 0):
          return Outcome{encode(S(), false, true), Result::File1};
        case Row(1, 1):
          return Outcome{decode(D(), false, true), Result::File1};
        case Row(1, 2):
          return Outcome{sign(S(), false, true), Result::File1};
        case Row(1, 3):
          return Outcome{verify(S(), false, F1(), true), Result::Verified};
        case Row(2, 0):
          output = F2();
          return Outcome{encode(F1(), true, true), Result::File2};
        case Row(2, 1):
          output = F1();
          return Outcome{decode(F2(), true, true), Result::File1};
        case Row(2, 2):
          output = F2();
          return Outcome{sign(F1(), true, true), Result::File2};
        case Row(2, 3):
          return Outcome{verify(F1(), true, F2(), true), Result::Verified};
        case Row(3, 0):
          return Outcome{encode(F1(), true, false), Result::DestinationMemo};
        case Row(3, 1):
          return Outcome{decode(F1(), true, false), Result::SourceMemo};
        case Row(3, 2):
          return Outcome{sign(F1(), true, false), Result::DestinationMemo};
        case Row(3, 3):
          return Outcome{verify(F1(), true, D(), false), Result::Verified};
        default:
          return std::nullopt;
      }
    });
  }
  if (!outcome) return;
  const QString action = grpAction->ItemText(a);
  if (!outcome->succeeded) {
    // A cancelled operation arrives here as a failed call with the abort code. Only the wording of
    // the status line differs; the error message follows in both cases, unlike for a cancelled key
    // generation.
    const bool cancelled = Tarnwick::LastErrorCode() == TarnwickEngine::kPGPError_UserAbort;
    sbStatus->showMessage(action + (cancelled ? QStringLiteral(" cancelled: ") : QStringLiteral(" failed: ")) +
                          Reason());
    ShowOperationError();
    return;
  }
  static const char* const kDone[] = {"Encoded ", "Decoded ", "Signed ", "Verified the signature of "};
  // Indexed by action like kDoing, so both lists must keep the order of the items in grpAction.
  // The size is that of the input, not of the result.
  QString status = QString::fromLatin1(kDone[a]) + ByteCount(dataSize);
  switch (outcome->result) {
    case Result::SourceMemo:
      mSrcText->SetText(output);
      status += QStringLiteral(" into the text on the left");
      break;
    case Result::DestinationMemo:
      mDstText->SetText(output);
      status += QStringLiteral(" into the text on the right");
      break;
    case Result::File1:
      // output is a file name here, not content; field and status line show it as the call left
      // it.
      edFile1->setText(QString::fromStdString(output));
      status += QStringLiteral(" to ") + edFile1->text();
      break;
    case Result::File2:
      edFile2->setText(QString::fromStdString(output));
      status += QStringLiteral(" to ") + edFile2->text();
      break;
    case Result::Verified:
      // A signature can be verified without a signer's name being known; the status line then
      // leaves it out. Of several signers only the first is named.
      if (!signers.empty() && !signers.front().UserID.empty()) {
        status += QStringLiteral(", signed by ") + QString::fromStdString(signers.front().UserID);
      }
      break;
  }
  // The timer is read after the memo has been filled, so the time to show a long text counts as
  // well.
  sbStatus->showMessage(status + QStringLiteral(" in ") + Seconds(timer));
  // The status line is set first, so it can already be read behind the message box.
  if (outcome->result == Result::Verified) ShowMessage(QStringLiteral("Signature verified OK"));
}

void TForm1::ShowOperationError() {
  // Names both choices in the words of the groups, such as "Error: Encode Data with Text to File".
  // The item texts are those grpModeClick last set, so verifying reads "and DetSig" here too.
  ShowMessage(QStringLiteral("Error: ") + grpAction->ItemText(grpAction->ItemIndex()) + QStringLiteral(" with ") +
                  grpMode->ItemText(grpMode->ItemIndex()),
              Reason());
}

bool ShowTextDialog(const QString& caption, const QString& content, bool readOnly) {
  // A window of the application's own, owned by no other window.
  QDialog window;
  window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                        Qt::WindowCloseButtonHint);
  window.setWindowTitle(caption);
  // Wide enough for a whole line of armor.
  window.resize(560, 400);
  // The dialog owns the memo and its layout, and both are destroyed with it when the function
  // returns.
  auto* memo = new TMemo(&window);
  memo->setObjectName(QStringLiteral("memo"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo);
  QFont font = memo->font();
  font.setFamily(QStringLiteral("Courier"));
  // Where Courier is missing, the hint asks Qt for another typewriter face, so that lines of armor
  // stay equally wide.
  font.setStyleHint(QFont::TypeWriter);
  memo->setFont(font);
  memo->SetLines(content);
  memo->setReadOnly(readOnly);
  return window.exec() == QDialog::Accepted;
}
