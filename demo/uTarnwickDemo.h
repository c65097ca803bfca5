// Module uTarnwickDemo: the demo's one window, TForm1.
//
// The upper left group generates, shows and renames the key pair the window
// holds; the upper right group chooses an action and a mode; the lower group
// holds the texts and file names of the operation and the button that runs it.
// Every handler runs on the main thread and makes its component calls there.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QFileDialog;
class TCaptionFit;
class QGroupBox;
class QResizeEvent;
class TLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TMemo;
class TRadioGroup;

// The caption of the main window.
inline constexpr const char* kFormCaption = "Tarnwick Demo - https://tarnwick.example.org";

class TForm1 final : public QWidget {
 public:
  // Builds the window and runs FormCreate.
  TForm1();
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The controls, each named after its field (QObject::objectName).
  QFileDialog* ofd = nullptr;
  QGroupBox* grpOptions = nullptr;
  TRadioGroup* grpMode = nullptr;
  TRadioGroup* grpAction = nullptr;
  QGroupBox* grpKey1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  QLineEdit* edUserID = nullptr;
  QLineEdit* edPwd = nullptr;
  QPushButton* bnCreate = nullptr;
  QLineEdit* edFpt = nullptr;
  QPushButton* bnViewKey = nullptr;
  QGroupBox* grpEncDec = nullptr;
  TLabel* labSrcText = nullptr;
  TLabel* labDstText = nullptr;
  TLabel* labFile1 = nullptr;
  TLabel* labFile2 = nullptr;
  TMemo* mSrcText = nullptr;
  TMemo* mDstText = nullptr;
  QPushButton* bnExec = nullptr;
  QLineEdit* edFile1 = nullptr;
  QPushButton* bnFile1 = nullptr;
  QLineEdit* edFile2 = nullptr;
  QPushButton* bnFile2 = nullptr;
  QLineEdit* edKeySize = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  QLineEdit* edSubKeySize = nullptr;
  QPushButton* bnChgPwd = nullptr;
  // Says what the last operation did, across the window's bottom.
  QStatusBar* sbStatus = nullptr;

  // The handlers. Those of the controls raise what the component raises; the
  // connections pass it on to the application's exception display.
  void FormCreate();
  void AppIdle();
  void grpModeClick();
  void bnFile1Click();
  void bnFile2Click();
  void bnCreateClick();
  void bnViewKeyClick();
  void bnChgPwdClick();
  void bnExecClick();
  void ShowOperationError();

  // Files larger than this are put into a text only after the user agreed.
  static constexpr std::uint64_t kLargeFileForText = 16u << 20;

  // The armored key pair the window holds; empty until a key is generated.
  const std::string& KeyPair() const { return sKeyPair; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void ConnectHandlers();
  void BrowseInto(QLineEdit* field);
  // Asks before a file of more than kLargeFileForText bytes goes into a text;
  // true to go on.
  bool LargeFileIntoTextAgreed(const std::string& path);

  std::string sKeyPair;
  // Keeps the captions whole in the font the window really gets.
  std::unique_ptr<TCaptionFit> captionFit_;
};

// Shows content in a window of its own, modally, with a monospace read-only
// (when asked) memo filling it. True when the window closed with the OK
// result; closing it with its close box gives false.
bool ShowTextDialog(const QString& caption, const QString& content, bool readOnly);
