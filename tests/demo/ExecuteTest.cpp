// Execute on the real engine (key-set generation): each of the sixteen action
// and mode rows puts its result into its one control, and the failures show
// the operation's message or the component's error.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <random>

#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "demo/Memo.h"
#include "demo/RadioGroup.h"
#include "tests/demo/DemoTest.h"

namespace {

using namespace DemoTest;

// Signature and Decoded use this on a key made by bnCreate with the window's fields untouched, so
// it has to match the passphrase the window starts with.
const std::string kPassphrase = "479";
// The breaks are bare LF, which tells a path that keeps a file's bytes from one that goes through
// a memo and comes back with CR LF.
const std::string kFileContent = "A file to be encoded,\nin two lines.\n";
const QString kText = QStringLiteral("A text typed into the left memo,\nin two lines.");

// The controls an operation may write.
enum class Field { Source, Destination, File1, File2 };

// The four fields an operation could write, copied before and after a click so that a stray change
// shows up as a difference.
struct Snapshot {
  std::string source, destination;
  QString file1, file2;
};

// Drives a real window against the real engine. Tests set up the fields, call Execute or
// ExpectMessage, and prepare or check data through the component directly, so that each half of an
// operation is tested against something other than the window itself. A new fixture is built for
// each test, hence no key or file carries over.
class DemoExecute : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The engine must already be loaded here; the environment in the tests' main starts the
    // component before the first test runs.
    ASSERT_TRUE(Tarnwick::SdkLoaded());
  }

  // Has to run first in a test that uses the key pair, since the helpers below read it from the
  // form. Making a key must raise no message box.
  void GenerateKey() {
    form.bnCreate->click();
    ASSERT_FALSE(form.KeyPair().empty());
    ASSERT_TRUE(answers.Seen().empty());
  }

  // Builds a name inside the test's folder and creates nothing there, which the cases with a
  // missing input or output folder depend on.
  QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

  Snapshot Take() const {
    return {form.mSrcText->Text(), form.mDstText->Text(), form.edFile1->text(), form.edFile2->text()};
  }

  // Chooses the action and mode, clicks Execute and returns what the window showed.
  std::vector<SeenModal> Execute(int action, int mode, bool expectMessage) {
    // Choosing comes before the record is cleared, so the returned list covers just what the click
    // on Execute showed.
    Choose(form, action, mode);
    answers.Clear();
    // The answer is queued ahead of the click because click() runs the whole operation before
    // returning, and a modal box would wait inside it for a button.
    if (expectMessage) answers.Then(PressOk());
    form.bnExec->click();
    return answers.Seen();
  }

  // Execute that must end in exactly one message box with this text; nothing in the window changes.
  void ExpectMessage(int action, int mode, const QString& text) {
    // Taken before Execute picks the action and mode, so switching the radio groups must leave the
    // memos and file names alone too.
    const Snapshot before = Take();
    const std::vector<SeenModal> seen = Execute(action, mode, true);
    // Stops here on an empty list, as the lines below index the first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(seen[0].title, QString::fromLatin1(kTitle));
    EXPECT_EQ(seen[0].text, text);
    const Snapshot after = Take();
    EXPECT_EQ(after.source, before.source);
    EXPECT_EQ(after.destination, before.destination);
    EXPECT_EQ(after.file1, before.file1);
    EXPECT_EQ(after.file2, before.file2);
  }

  // What the component makes of the key pair, for preparing inputs and checking outputs.
  std::string Encoded(const std::string& data, bool isFile = false) const {
    // The component hands the result back in message. The false after it asks for the text itself;
    // with true in that place, as in the progress test, message carries the name of the output
    // file.
    std::string message;
    EXPECT_TRUE(Tarnwick::EncodeData({form.KeyPair()}, data, isFile, message, false, {}, {}, true, false));
    return message;
  }
  // Signs with kPassphrase and not with the window's field, so a test can put a wrong passphrase
  // into edPwd and still prepare a good signature.
  std::string Signature(const std::string& data, bool isFile = false) const {
    std::string signature;
    EXPECT_TRUE(Tarnwick::SignDetached(form.KeyPair(), kPassphrase, data, isFile, signature, false, true));
    return signature;
  }
  // A failed decode is recorded as a test failure and whatever data holds is returned, so the
  // caller's comparison still runs.
  std::string Decoded(const std::string& message, bool isFile = false) const {
    std::string data;
    Tarnwick::TSigners signers;
    EXPECT_TRUE(Tarnwick::DecodeData({form.KeyPair()}, kPassphrase, message, isFile, data, false, signers, false));
    return data;
  }
  // Returns the verdict instead of expecting success, leaving that to the caller. Data and
  // signature each have their own file flag because the four modes mix them: text with file, file
  // with text, or both alike.
  bool Verifies(const std::string& data, bool dataIsFile, const std::string& signature, bool signatureIsFile) const {
    Tarnwick::TSigners signers;
    return Tarnwick::VerifyDetached({form.KeyPair()}, data, dataIsFile, signature, signatureIsFile, signers);
  }

  // Members are built in this order and destroyed in reverse: answers exists before the window and
  // outlasts it, and the folder with its files goes first.
  ModalAnswers answers;
  TForm1 form;
  QTemporaryDir folder;
};

// One action and mode pair. The test runs prepare, takes a snapshot, executes, compares the fields
// and then runs check, which is null where the message box is the whole result.
struct ExecuteRow {
  int action;
  int mode;
  std::function<void()> prepare;
  std::optional<Field> written;  // none: the row shows "Signature verified OK"
  std::function<void()> check;
};

class DemoExecuteRows : public DemoExecute {
 protected:
  // Writes the file anew on each call and returns its name, so a row can fill the file and the
  // name field in one expression.
  QString PlainFile() {
    WriteFile(Path("plain.txt"), kFileContent);
    return Path("plain.txt");
  }
  // The bytes a memo returns for kText: "memo,\nin" becomes "memo,\r\nin". Results that passed
  // through a memo are compared with this form, not with kText.
  static std::string Text() { return CrLf(kText.toStdString()); }
  std::vector<ExecuteRow> Rows();
};

// Rows share one window, and what a row leaves behind is still there for the next, so each prepare
// sets every field its row reads. The left memo holds plain text and the right one the message or
// signature. With two files, the first is the plain side and the second the PGP side, so decoding
// reads edFile2 and writes edFile1. The lambdas capture the fixture and must not outlive it.
std::vector<ExecuteRow> DemoExecuteRows::Rows() {
  return {
      // Text to Text
      {0, 0, [this] { form.mSrcText->SetLines(kText); }, Field::Destination,
       [this] {
         // rfind with position 0 can match at the very start and nowhere else, so this is a test
         // for a prefix.
         EXPECT_EQ(form.mDstText->Text().rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
         EXPECT_EQ(Decoded(form.mDstText->Text()), Text());
       }},
      {1, 0,
       [this] {
         form.mDstText->SetText(Encoded(Text()));
         // Emptied so that finding the text there afterwards proves that decoding put it back.
         form.mSrcText->clear();
       },
       Field::Source, [this] { EXPECT_EQ(form.mSrcText->Text(), Text()); }},
      {2, 0, [this] { form.mSrcText->SetLines(kText); }, Field::Destination,
       [this] {
         EXPECT_EQ(form.mDstText->Text().rfind("-----BEGIN PGP SIGNATURE-----", 0), 0u);
         EXPECT_TRUE(Verifies(form.mSrcText->Text(), false, form.mDstText->Text(), false));
       }},
      {3, 0,
       [this] {
         form.mSrcText->SetLines(kText);
         // Signed over the CR LF form, because those are the bytes the left memo gives for the
         // same text.
         form.mDstText->SetText(Signature(Text()));
       },
       std::nullopt, nullptr},
      // Text to File
      {0, 1,
       [this] {
         form.mSrcText->SetLines(kText);
         form.edFile1->setText(Path("encoded1.asc"));
       },
       Field::File1,
       [this] {
         // The name was set beforehand and must come back unchanged; the result proper is the
         // file's content, read back through the component.
         EXPECT_EQ(form.edFile1->text(), Path("encoded1.asc"));
         EXPECT_EQ(Decoded(Path("encoded1.asc").toStdString(), true), Text());
       }},
      {1, 1,
       [this] {
         // Decoding to a file takes its message from the right memo, so the left one plays no part
         // in this row.
         form.mDstText->SetText(Encoded(Text()));
         form.edFile1->setText(Path("decoded1.txt"));
       },
       Field::File1,
       [this] {
         EXPECT_EQ(form.edFile1->text(), Path("decoded1.txt"));
         // The message was made from the memo's form of the text, so the file holds CR LF breaks.
         EXPECT_EQ(ReadFile(Path("decoded1.txt")), Text());
       }},
      {2, 1,
       [this] {
         form.mSrcText->SetLines(kText);
         form.edFile1->setText(Path("signature1.asc"));
       },
       Field::File1,
       [this] {
         EXPECT_EQ(form.edFile1->text(), Path("signature1.asc"));
         EXPECT_TRUE(Verifies(Text(), false, Path("signature1.asc").toStdString(), true));
       }},
      {3, 1,
       [this] {
         form.mSrcText->SetLines(kText);
         // For verifying, edFile1 names an input, the signature, where the other actions of this
         // mode write to it.
         WriteFile(Path("given1.sig"), Signature(Text()));
         form.edFile1->setText(Path("given1.sig"));
       },
       std::nullopt, nullptr},
      // File to File
      {0, 2,
       [this] {
         form.edFile1->setText(PlainFile());
         form.edFile2->setText(Path("encoded2.pgp"));
       },
       Field::File2,
       [this] {
         EXPECT_EQ(form.edFile2->text(), Path("encoded2.pgp"));
         EXPECT_EQ(Decoded(Path("encoded2.pgp").toStdString(), true), kFileContent);
       }},
      {1, 2,
       [this] {
         WriteFile(Path("given2.pgp"), Encoded(kFileContent));
         form.edFile2->setText(Path("given2.pgp"));
         form.edFile1->setText(Path("decoded2.txt"));
       },
       Field::File1,
       [this] {
         EXPECT_EQ(form.edFile1->text(), Path("decoded2.txt"));
         // From file to file the bytes stay as they were, LF breaks included. The file to text row
         // for the same content expects CR LF instead.
         EXPECT_EQ(ReadFile(Path("decoded2.txt")), kFileContent);
       }},
      {2, 2,
       [this] {
         form.edFile1->setText(PlainFile());
         form.edFile2->setText(Path("signature2.sig"));
       },
       Field::File2,
       [this] {
         EXPECT_EQ(form.edFile2->text(), Path("signature2.sig"));
         EXPECT_TRUE(Verifies(Path("plain.txt").toStdString(), true, Path("signature2.sig").toStdString(), true));
       }},
      {3, 2,
       [this] {
         form.edFile1->setText(PlainFile());
         WriteFile(Path("given2.sig"), Signature(kFileContent));
         form.edFile2->setText(Path("given2.sig"));
       },
       std::nullopt, nullptr},
      // File to Text
      {0, 3, [this] { form.edFile1->setText(PlainFile()); }, Field::Destination,
       [this] {
         EXPECT_EQ(form.mDstText->Text().rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
         EXPECT_EQ(Decoded(form.mDstText->Text()), kFileContent);
       }},
      {1, 3,
       [this] {
         // The content goes in with LF breaks, but the memo returns it with CR LF, so the row
         // compares with CrLf(kFileContent).
         WriteFile(Path("given3.asc"), Encoded(kFileContent));
         form.edFile1->setText(Path("given3.asc"));
       },
       Field::Source, [this] { EXPECT_EQ(form.mSrcText->Text(), CrLf(kFileContent)); }},
      {2, 3, [this] { form.edFile1->setText(PlainFile()); }, Field::Destination,
       [this] {
         EXPECT_EQ(form.mDstText->Text().rfind("-----BEGIN PGP SIGNATURE-----", 0), 0u);
         EXPECT_TRUE(Verifies(Path("plain.txt").toStdString(), true, form.mDstText->Text(), false));
       }},
      {3, 3,
       [this] {
         form.edFile1->setText(PlainFile());
         // Here the signature comes from the right memo while the signed data is a file.
         form.mDstText->SetText(Signature(kFileContent));
       },
       std::nullopt, nullptr},
  };
}

// One key pair serves all the rows. For each of them three things are checked: whether a box
// appeared, that the fields outside the written one kept their contents, and that the result
// itself is right.
TEST_F(DemoExecuteRows, EveryActionInEveryModePutsItsResultIntoItsOneControl) {
  GenerateKey();
  for (const ExecuteRow& row : Rows()) {
    SCOPED_TRACE(testing::Message() << "action " << row.action << ", mode " << row.mode);
    row.prepare();
    // Taken after prepare, so the row's own inputs do not count as changes.
    const Snapshot before = Take();
    // Rows that write no control are the verifying ones, which report success in a box that needs
    // an answer.
    const std::vector<SeenModal> seen = Execute(row.action, row.mode, !row.written);
    const Snapshot after = Take();
    // Asks whether the optional holds a field, not what its value is: Source has the value 0 and
    // still counts as written.
    if (row.written) {
      // The streamed text is evaluated when the expectation fails, which means seen has an
      // element, so front() is not reached on an empty list.
      EXPECT_TRUE(seen.empty()) << seen.front().text.toStdString();
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].title, QString::fromLatin1(kTitle));
      EXPECT_EQ(seen[0].text, QStringLiteral("Signature verified OK"));
    }
    const auto unchangedUnlessWritten = [&](Field field, bool same) {
      // An empty optional differs from every field, so a verifying row must leave all four alone.
      // The written field is not required to differ, since a file name may well stay the same;
      // check judges it instead.
      if (row.written != field) {
        EXPECT_TRUE(same) << "field " << static_cast<int>(field) << " changed";
      }
    };
    unchangedUnlessWritten(Field::Source, after.source == before.source);
    unchangedUnlessWritten(Field::Destination, after.destination == before.destination);
    unchangedUnlessWritten(Field::File1, after.file1 == before.file1);
    unchangedUnlessWritten(Field::File2, after.file2 == before.file2);
    if (row.check) row.check();
  }
}

// Encode, decode and verify end in the range error when there is no key pair, while sign ends in
// its own operation message. In each case the fields must stay as they were.
TEST_F(DemoExecute, BeforeAnyKeyTheCallsRaiseTheRangeErrorAndSignReportsNoSigner) {
  // Decode and verify read the right memo, so it gets some text; an empty memo can then not be the
  // cause of their errors.
  form.mDstText->SetLines(QStringLiteral("not a message"));
  ExpectMessage(0, 0, QStringLiteral("Range check error"));
  ExpectMessage(1, 0, QStringLiteral("Range check error"));
  ExpectMessage(3, 0, QStringLiteral("Range check error"));
  ExpectMessage(2, 0, QStringLiteral("Error: Create Detached Signature with Text to Text"));
}

TEST_F(DemoExecute, AnEmptySourceRaisesTheRangeErrorInTextModes) {
  GenerateKey();
  form.mSrcText->clear();
  // Gives the text to file mode a named output, so the last check can look for a file written in
  // spite of the error.
  form.edFile1->setText(Path("never-written.asc"));
  // These two modes take their input from the left memo; the other two read a file.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ExpectMessage(0, mode, QStringLiteral("Range check error"));
    ExpectMessage(2, mode, QStringLiteral("Range check error"));
  }
  EXPECT_FALSE(QFileInfo::exists(Path("never-written.asc")));
}

TEST_F(DemoExecute, ChangedDataFailsVerificationWithTheModeAsShown) {
  GenerateKey();
  form.mSrcText->SetLines(kText);
  // Signs through the window, so the signature lands in the right memo and stays there while the
  // left memo is changed below.
  Execute(2, 0, false);
  const std::string signature = form.mDstText->Text();
  WriteFile(Path("signature.asc"), signature);
  form.mSrcText->SetLines(kText + QStringLiteral(" Changed."));
  ExpectMessage(3, 0, QStringLiteral("Error: Verify Detached Signature with Text and DetSig Text"));
  // The same signature, now read from a file. The message must name the changed mode, "DetSig
  // File" in place of "DetSig Text".
  form.edFile1->setText(Path("signature.asc"));
  ExpectMessage(3, 1, QStringLiteral("Error: Verify Detached Signature with Text and DetSig File"));
}

TEST_F(DemoExecute, AMessageThatHoldsNoSignatureFailsVerification) {
  GenerateKey();
  form.mSrcText->SetLines(kText);
  // A well-formed message rather than noise: the input can be read as PGP data but carries no
  // signature, and that has to end as a failed verification and not as the range error.
  form.mDstText->SetText(Encoded(kText.toStdString()));
  ExpectMessage(3, 0, QStringLiteral("Error: Verify Detached Signature with Text and DetSig Text"));
}

TEST_F(DemoExecute, DecodeAndSignUseThePassphraseFieldEncodeAndVerifyIgnoreIt) {
  GenerateKey();
  form.mSrcText->SetLines(kText);
  form.edPwd->setText(QStringLiteral("wrong"));
  // Besides proving that encoding works with a wrong passphrase, this fills the right memo with
  // the message that decoding is refused on in the next step.
  EXPECT_TRUE(Execute(0, 0, false).empty()) << "encode needs no passphrase";
  ExpectMessage(1, 0, QStringLiteral("Error: Decode Data with Text to Text"));
  ExpectMessage(2, 0, QStringLiteral("Error: Create Detached Signature with Text to Text"));
  // Replaces that message with a valid signature, made with the right passphrase although the
  // field still holds the wrong one.
  form.mDstText->SetText(Signature(form.mSrcText->Text()));
  EXPECT_EQ(Execute(3, 0, true).size(), 1u) << "verify needs no passphrase";
  form.edPwd->setText(QString::fromStdString(kPassphrase));
  // The right passphrase is back, and the source is encoded before it is cleared, so the decode
  // below has to restore the text from the message alone.
  form.mDstText->SetText(Encoded(form.mSrcText->Text()));
  form.mSrcText->clear();
  EXPECT_TRUE(Execute(1, 0, false).empty());
  EXPECT_EQ(form.mSrcText->Text(), CrLf(kText.toStdString()));
}

TEST_F(DemoExecute, AFailedDecodeFromAFileLeavesBothMemos) {
  GenerateKey();
  WriteFile(Path("plain.txt"), kFileContent);
  // A plain text file is no PGP message, so decoding it fails. In this mode the left memo would be
  // the output, and ExpectMessage compares it and the right one with their earlier contents.
  form.edFile1->setText(Path("plain.txt"));
  form.mSrcText->SetLines(QStringLiteral("left as it was"));
  ExpectMessage(1, 3, QStringLiteral("Error: Decode Data with File to Text"));
}

TEST_F(DemoExecute, EncodeToAFileWithNoNameShowsTheTemporaryFileChosen) {
  GenerateKey();
  form.mSrcText->SetLines(kText);
  // With no name given, the component picks a file in its temporary folder and the window shows
  // the name in the same field.
  form.edFile1->clear();
  EXPECT_TRUE(Execute(0, 1, false).empty());
  const QString chosen = form.edFile1->text();
  ASSERT_FALSE(chosen.isEmpty());
  EXPECT_TRUE(chosen.startsWith(QString::fromStdString(Tarnwick::GetTempDir() + "pgp"))) << chosen.toStdString();
  EXPECT_EQ(Decoded(chosen.toStdString(), true), CrLf(kText.toStdString()));
  // The chosen file lies outside the fixture's folder, so it would not be cleaned up with it.
  QFile::remove(chosen);
}

// A failure keeps the window's own message and shows the component's reason
// under it; the status line says the same.
TEST_F(DemoExecute, FailuresShowTheComponentsReasonUnderTheWindowsMessage) {
  GenerateKey();
  struct Case {
    const char* name;
    int action, mode;
    std::function<void()> prepare;
    const char* message;
    QString reason;  // a part of the informative text
  };
  // The cases run in turn on one window, so each sets the inputs its failure depends on. A missing
  // file or folder must be named in the reason, and the other cases look for the kind of error.
  const std::vector<Case> cases = {
      {"wrong passphrase", 1, 0,
       [this] {
         form.mDstText->SetText(Encoded(kFileContent));
         form.edPwd->setText(QStringLiteral("wrong"));
       },
       "Error: Decode Data with Text to Text", QStringLiteral("Bad passphrase")},
      {"damaged message", 1, 0, [this] { form.mDstText->SetLines(QStringLiteral("not a message")); },
       "Error: Decode Data with Text to Text", QStringLiteral("Corrupt")},
      {"missing input file", 0, 3, [this] { form.edFile1->setText(Path("missing.txt")); },
       "Error: Encode Data with File to Text", Path("missing.txt")},
      {"output folder missing", 0, 1,
       [this] {
         form.mSrcText->SetLines(kText);
         form.edFile1->setText(Path("no-folder/out.asc"));
       },
       "Error: Encode Data with Text to File", Path("no-folder")},
      {"changed data", 3, 0,
       [this] {
         // The signature itself is good but covers other text than the memo shows, so the reason
         // is a bad signature and not damaged input.
         form.mDstText->SetText(Signature("signed text"));
         form.mSrcText->SetLines(QStringLiteral("changed text"));
       },
       "Error: Verify Detached Signature with Text and DetSig Text", QStringLiteral("Bad signature")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Put back for each case, as the first one leaves a wrong passphrase in the field.
    form.edPwd->setText(QString::fromStdString(kPassphrase));
    test.prepare();
    const std::vector<SeenModal> seen = Execute(test.action, test.mode, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QString::fromLatin1(test.message));
    EXPECT_TRUE(seen[0].detail.contains(test.reason)) << seen[0].detail.toStdString();
    // The status line must repeat the whole reason, whereas the check above looks for a part of
    // it.
    EXPECT_EQ(form.sbStatus->currentMessage(),
              form.grpAction->ItemText(test.action) + QStringLiteral(" failed: ") + seen[0].detail);
    // A null override cursor means every busy cursor that was set has been taken off again, on the
    // failing path too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is still shown";
  }
}

// After an operation the status line says what was done, with how much and where.
TEST_F(DemoExecute, TheStatusLineSaysWhatWasDone) {
  GenerateKey();
  // Anchored at the end of the line and wants one decimal, as in " in 0.3 s".
  const QRegularExpression seconds(QStringLiteral(" in \\d+\\.\\d s$"));
  // Five characters without a line break, so no CR LF conversion adds to the count and the line
  // says 5 bytes.
  form.mSrcText->SetLines(QStringLiteral("12345"));
  form.edFile1->setText(Path("status.asc"));
  EXPECT_TRUE(Execute(0, 1, false).empty());
  QString status = form.sbStatus->currentMessage();
  EXPECT_TRUE(status.startsWith(QStringLiteral("Encoded 5 bytes to ") + Path("status.asc"))) << status.toStdString();
  EXPECT_TRUE(seconds.match(status).hasMatch()) << status.toStdString();

  // Seven digits, to show that the count is grouped as 1,234,567.
  WriteFile(Path("large.txt"), std::string(1234567, 'x'));
  form.edFile1->setText(Path("large.txt"));
  form.edFile2->setText(Path("large.pgp"));
  EXPECT_TRUE(Execute(0, 2, false).empty());
  status = form.sbStatus->currentMessage();
  EXPECT_TRUE(status.startsWith(QStringLiteral("Encoded 1,234,567 bytes to ") + Path("large.pgp")))
      << status.toStdString();

  form.mSrcText->SetLines(kText);
  form.mDstText->SetText(Signature(form.mSrcText->Text()));
  EXPECT_EQ(Execute(3, 0, true).size(), 1u);
  status = form.sbStatus->currentMessage();
  // The size is that of the memo's text with CR LF breaks: 32 + 2 + 13 = 47 bytes, where the LF
  // form of kText would give 46.
  EXPECT_TRUE(status.startsWith(QStringLiteral("Verified the signature of ") +
                                QString::number(form.mSrcText->Text().size()) + QStringLiteral(" bytes, signed by 321")))
      << status.toStdString();
}

// Names typed relative to the working folder mean files there; the window
// then shows the full path the component wrote, as for an unnamed output.
TEST_F(DemoExecute, RelativeFileNamesAreTheWorkingFoldersAndShownInFull) {
  GenerateKey();
  // The working folder belongs to the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  WriteFile(Path("typed.txt"), kFileContent);
  form.edFile1->setText(QStringLiteral("typed.txt"));
  form.edFile2->setText(QStringLiteral("typed.asc"));
  EXPECT_TRUE(Execute(0, 2, false).empty());
  // The typed name was relative; the field now shows the full path, which must point into the
  // folder made current above.
  EXPECT_EQ(form.edFile2->text(), Path("typed.asc"));
  EXPECT_EQ(Decoded(Path("typed.asc").toStdString(), true), kFileContent);
  // Second round with no output name: the input is still the relative name, while the output goes
  // to the temporary folder.
  form.edFile2->clear();
  EXPECT_TRUE(Execute(0, 2, false).empty());
  const QString chosen = form.edFile2->text();
  EXPECT_TRUE(chosen.startsWith(QString::fromStdString(Tarnwick::GetTempDir() + "pgp"))) << chosen.toStdString();
  EXPECT_TRUE(form.sbStatus->currentMessage().contains(QStringLiteral(" to ") + chosen));
  QFile::remove(chosen);
  // The checks since the change of folder are EXPECTs, which do not leave the test, so a failed
  // one still gets here.
  QDir::setCurrent(before);
}

// A file larger than 16 MiB goes into a text only when the user agrees;
// No leaves the texts as they were and runs nothing.
TEST_F(DemoExecute, ALargeFileGoesIntoATextOnlyAfterAsking) {
  GenerateKey();
  // One byte above the limit: 16 x 1,048,576 + 1 = 16,777,217, the number the question must show.
  WriteFile(Path("huge.bin"), std::string(TForm1::kLargeFileForText + 1, 'h'));
  form.edFile1->setText(Path("huge.bin"));
  form.mDstText->SetLines(QStringLiteral("left as it was"));
  form.mSrcText->SetLines(QStringLiteral("this too"));
  // Encoding would write the right memo and decoding the left one, so both memos are checked for
  // both actions.
  for (const int action : {0, 1}) {
    SCOPED_TRACE(action);
    Choose(form, action, 3);
    answers.Clear();
    // Execute would queue an OK, so the steps are spelled out here to answer No instead.
    answers.Then(Press(QMessageBox::No));
    // Read after the action and mode are chosen, so a difference later can come from the click
    // alone.
    const QString status = form.sbStatus->currentMessage();
    form.bnExec->click();
    ASSERT_EQ(answers.Seen().size(), 1u);
    // Two buttons make it a question, unlike the boxes that merely report.
    EXPECT_EQ(answers.Seen()[0].buttons.size(), 2);
    EXPECT_TRUE(answers.Seen()[0].text.contains(QStringLiteral("16,777,217 bytes")))
        << answers.Seen()[0].text.toStdString();
    EXPECT_EQ(form.mDstText->Text(), "left as it was");
    EXPECT_EQ(form.mSrcText->Text(), "this too");
    EXPECT_EQ(form.sbStatus->currentMessage(), status) << "nothing ran";
  }
  // A small file: no question.
  WriteFile(Path("limit.txt"), std::string(1000, 'l'));
  // 1000 bytes are far below the limit, so encoding goes straight through and no box may appear.
  form.edFile1->setText(Path("limit.txt"));
  EXPECT_TRUE(Execute(0, 3, false).empty());
}

// File work shows a progress dialog over the window while it runs, and the
// status line says what was done; Cancel in the dialog stops the operation
// with the component's reason under the window's message, and no output file.
TEST_F(DemoExecute, FileWorkShowsProgressAndCancelStopsIt) {
  GenerateKey();
  // Large enough for reports between the first and the last.
  std::mt19937 generator(3);
  // Exactly 16,777,216 bytes, the figure the status texts below expect.
  std::string data(std::size_t{16} << 20, '\0');
  // A fixed seed gives the same bytes on every run, and random bytes hardly compress, so the
  // encoded file stays about as large and decoding has as much to work through.
  for (char& byte : data) byte = static_cast<char>(generator());
  WriteFile(Path("big.bin"), data);
  // On input this is the name of the file to write. The message and the signature made here are
  // the inputs for decoding and verifying; the cases write to other names, so removing an output
  // does not take them away.
  std::string message = Path("big.pgp").toStdString();
  ASSERT_TRUE(Tarnwick::EncodeData({form.KeyPair()}, Path("big.bin").toStdString(), true, message, true, {}, {}, true,
                                   false));
  std::string signature = Path("big.sig").toStdString();
  ASSERT_TRUE(
      Tarnwick::SignDetached(form.KeyPair(), kPassphrase, Path("big.bin").toStdString(), true, signature, true, true));
  // Taken from the SDK's own text for a user abort, so the test does not depend on its wording.
  const QString cancelled = QString::fromStdString(PGP_SDK::GetSdkErrorText(TarnwickEngine::kPGPError_UserAbort));

  struct Case {
    int action;
    const char* file1;
    const char* file2;
    const char* output;  // null: writes nothing
    const char* verb;
    const char* done;
  };
  const Case cases[] = {
      {0, "big.bin", "out.pgp", "out.pgp", "Encoding", "Encoded 16,777,216 bytes to "},
      {1, "out.bin", "big.pgp", "out.bin", "Decoding", "Decoded "},
      {2, "big.bin", "out.sig", "out.sig", "Signing", "Signed 16,777,216 bytes to "},
      {3, "big.bin", "big.sig", nullptr, "Verifying", "Verified the signature of 16,777,216 bytes, signed by 321"},
  };
  // Each case runs twice with the same files: first to its end, then cancelled from the progress
  // dialog.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.verb);
    form.edPwd->setText(QString::fromStdString(kPassphrase));
    form.edFile1->setText(Path(test.file1));
    form.edFile2->setText(Path(test.file2));
    // The case without an output is the verifying one, and it alone shows a box when it succeeds.
    const bool verify = test.output == nullptr;
    std::vector<SeenModal> seen = Execute(test.action, 2, verify);
    EXPECT_EQ(seen.size(), verify ? 1u : 0u);
    ASSERT_EQ(answers.Progress().size(), 1u);
    EXPECT_TRUE(answers.Progress()[0].startsWith(QString::fromLatin1(test.verb) + QStringLiteral(" ")))
        << answers.Progress()[0].toStdString();
    EXPECT_TRUE(answers.Progress()[0].endsWith(QStringLiteral(" bytes"))) << answers.Progress()[0].toStdString();
    EXPECT_TRUE(form.sbStatus->currentMessage().startsWith(QString::fromLatin1(test.done)))
        << form.sbStatus->currentMessage().toStdString();
    // The dialog must be gone from the window's children, not just hidden.
    EXPECT_EQ(form.findChild<QProgressDialog*>(), nullptr) << "the dialog outlived its operation";
    if (!verify) {
      EXPECT_TRUE(QFile::exists(Path(test.output)));
      // Without this, the file from the finished run would still be there when the cancelled run
      // is checked for leftovers.
      QFile::remove(Path(test.output));
    }

    form.edFile1->setText(Path(test.file1));
    form.edFile2->setText(Path(test.file2));
    // Asked for before Execute, which clears answers ahead of its click; the request has to
    // outlast that.
    answers.CancelProgress();
    // A cancelled operation reports in a box whatever the action, so an OK is queued for each
    // case.
    seen = Execute(test.action, 2, true);
    ASSERT_EQ(seen.size(), 1u);
    // The mode's text is read after Execute chose the action because it depends on it: mode 1
    // reads "Text to File" for encoding but "Text and DetSig File" for verifying.
    EXPECT_EQ(seen[0].text, QStringLiteral("Error: ") + form.grpAction->ItemText(test.action) +
                                QStringLiteral(" with ") + form.grpMode->ItemText(2));
    EXPECT_TRUE(seen[0].detail.startsWith(cancelled)) << seen[0].detail.toStdString();
    // The status line must tell a cancelled operation from a failed one, so it says " cancelled: "
    // where other failures say " failed: ".
    EXPECT_EQ(form.sbStatus->currentMessage(),
              form.grpAction->ItemText(test.action) + QStringLiteral(" cancelled: ") + seen[0].detail);
    if (!verify) {
      EXPECT_FALSE(QFile::exists(Path(test.output))) << "output left behind";
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is still shown";
  }

  // A text is through at once: no dialog.
  form.mSrcText->SetLines(kText);
  EXPECT_TRUE(Execute(0, 0, false).empty());
  EXPECT_TRUE(answers.Progress().empty());
}

}  // namespace
