// The key panel on the real engine (key-set generation, pool seeded): Generate
// Key, View Key and Change Passwd, with the messages of their failures.
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include "component/Tarnwick.h"
#include "demo/Memo.h"
#include "tests/demo/DemoTest.h"
#include "tests/support/KeyInfo.h"

namespace {

using namespace DemoTest;

using TestSupport::InfoOf;

class DemoKeyPanel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Tarnwick::SdkLoaded()); }

  // Generate Key with what the panel holds; expects no window to open.
  void Generate() {
    form.bnCreate->click();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is still shown";
  }

  // The one message box the last click showed.
  SeenModal OnlyMessage() {
    EXPECT_EQ(answers.Seen().size(), 1u);
    if (answers.Seen().empty()) return {};
    EXPECT_EQ(answers.Seen()[0].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(answers.Seen()[0].title, QString::fromLatin1(kTitle));
    EXPECT_EQ(answers.Seen()[0].buttons.size(), 1);
    return answers.Seen()[0];
  }

  ModalAnswers answers;
  TForm1 form;
};

TEST_F(DemoKeyPanel, GenerateWithTheDefaultValuesShowsTheFingerprint) {
  Generate();
  EXPECT_TRUE(answers.Seen().empty());
  ASSERT_FALSE(form.KeyPair().empty());
  EXPECT_EQ(form.KeyPair().rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----", 0), 0u);
  const Tarnwick::TPGPKeyInfoRec info = InfoOf(form.KeyPair());
  EXPECT_EQ(info.UserID, "321");
  EXPECT_TRUE(info.IsSecret);
  EXPECT_FALSE(info.Fingerprint.empty());
  EXPECT_EQ(form.edFpt->text().toStdString(), info.Fingerprint);
}

TEST_F(DemoKeyPanel, ViewKeyShowsTheKeyPairReadOnlyInMonospaceWithoutWrap) {
  Generate();
  ASSERT_FALSE(form.KeyPair().empty());
  QString caption;
  std::string shown;
  bool readOnly = false, noWrap = false, bothBars = false, ownedByNoWindow = false;
  QString family;
  answers.Then(Inspect(
      [&](QWidget& window) {
        caption = window.windowTitle();
        ownedByNoWindow = window.parentWidget() == nullptr;
        const auto* memo = window.findChild<TMemo*>();
        ASSERT_NE(memo, nullptr);
        shown = memo->Text();
        readOnly = memo->isReadOnly();
        noWrap = memo->lineWrapMode() == QPlainTextEdit::NoWrap;
        bothBars = memo->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn &&
                   memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
        family = memo->font().family();
        EXPECT_EQ(memo->geometry(), window.rect()) << "the memo fills the window";
      },
      CloseWindow()));
  form.bnViewKey->click();
  EXPECT_EQ(caption, QStringLiteral("ASCII-armored Key Pair"));
  EXPECT_EQ(shown, CrLf(form.KeyPair()));
  EXPECT_NE(shown.find("\r\n"), std::string::npos);
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(noWrap);
  EXPECT_TRUE(bothBars);
  EXPECT_TRUE(ownedByNoWindow);
  EXPECT_EQ(family, QStringLiteral("Courier"));
}

TEST_F(DemoKeyPanel, ViewKeyBeforeAnyKeyShowsAnEmptyWindow) {
  std::string shown = "(not looked at)";
  answers.Then(Inspect([&](QWidget& window) { shown = window.findChild<TMemo*>()->Text(); }, CloseWindow()));
  form.bnViewKey->click();
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].title, QStringLiteral("ASCII-armored Key Pair"));
  EXPECT_EQ(shown, "");
}

TEST_F(DemoKeyPanel, ChangePasswdAsksForANewUserIDAndRenamesTheKey) {
  Generate();
  const QString fingerprint = form.edFpt->text();
  QString entryAtOpen = QStringLiteral("(not looked at)");
  answers.Then(Inspect([&](QWidget& box) { entryAtOpen = box.findChild<QLineEdit*>()->text(); },
                       Type(QStringLiteral("Alice <alice@example.org>"))));
  form.bnChgPwd->click();
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].className, QStringLiteral("QInputDialog"));
  EXPECT_EQ(answers.Seen()[0].title, QStringLiteral("Change UserID"));
  EXPECT_EQ(answers.Seen()[0].text, QStringLiteral("Type NEW UserID"));
  EXPECT_EQ(entryAtOpen, QString());
  EXPECT_EQ(form.edUserID->text(), QStringLiteral("Alice <alice@example.org>"));
  EXPECT_EQ(InfoOf(form.KeyPair()).UserID, "Alice <alice@example.org>");
  EXPECT_EQ(form.edFpt->text(), fingerprint);
  // Said as the other actions say what they did: the new name, and how long it took.
  const QString status = form.sbStatus->currentMessage();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Changed the user ID of the key pair to Alice <alice@example\\.org> "
                                                "in \\d+\\.\\d s$"))
                  .match(status)
                  .hasMatch())
      << status.toStdString();
}

TEST_F(DemoKeyPanel, ChangePasswdToTheCurrentNameKeepsIt) {
  Generate();
  answers.Then(Type(QStringLiteral("321")));
  form.bnChgPwd->click();
  EXPECT_EQ(form.edUserID->text(), QStringLiteral("321"));
  EXPECT_EQ(InfoOf(form.KeyPair()).UserID, "321");
}

TEST_F(DemoKeyPanel, ChangePasswdCancelledChangesNothing) {
  Generate();
  const std::string keyPair = form.KeyPair();
  answers.Then(Cancel());
  form.bnChgPwd->click();
  EXPECT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(form.KeyPair(), keyPair);
  EXPECT_EQ(form.edUserID->text(), QStringLiteral("321"));
}

TEST_F(DemoKeyPanel, ChangePasswdWithoutAKeyPairFailsAndKeepsTheUserID) {
  answers.Then(Type(QStringLiteral("Bob"))).Then(PressOk());
  form.bnChgPwd->click();
  ASSERT_EQ(answers.Seen().size(), 2u);
  const SeenModal& message = answers.Seen()[1];
  EXPECT_EQ(message.title, QString::fromLatin1(kTitle));
  EXPECT_FALSE(message.text.isEmpty());
  EXPECT_TRUE(form.sbStatus->currentMessage().startsWith(QStringLiteral("Change Passwd failed")))
      << form.sbStatus->currentMessage().toStdString();
  EXPECT_EQ(form.edUserID->text(), QStringLiteral("321"));
  EXPECT_TRUE(form.KeyPair().empty());
}

TEST_F(DemoKeyPanel, ChangePasswdWithAWrongPassphraseShowsTheErrorAndKeepsTheKey) {
  Generate();
  const std::string keyPair = form.KeyPair();
  form.edPwd->setText(QStringLiteral("not the passphrase"));
  answers.Then(Type(QStringLiteral("Mallory"))).Then(PressOk());
  form.bnChgPwd->click();
  ASSERT_EQ(answers.Seen().size(), 2u);
  EXPECT_EQ(answers.Seen()[1].title, QString::fromLatin1(kTitle));
  EXPECT_FALSE(answers.Seen()[1].text.contains(QStringLiteral("not the passphrase")));
  EXPECT_EQ(form.sbStatus->currentMessage(), QStringLiteral("Change Passwd failed")) << "the box says why";
  EXPECT_EQ(form.KeyPair(), keyPair);
  EXPECT_EQ(form.edUserID->text(), QStringLiteral("321"));
}

// Sizes that are not integers or are negative: the conversion's message, no key, the normal cursor.
struct SizeCase {
  const char* name;
  const char* keySize;
  const char* subKeySize;
  const char* message;
};

void PrintTo(const SizeCase& size, std::ostream* out) { *out << size.name; }

class DemoKeySizes : public DemoKeyPanel, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DemoKeySizes, ShowTheirErrorAndMakeNoKey) {
  Generate();  // a key held before: the failing click clears it, and its fingerprint
  ASSERT_FALSE(form.KeyPair().empty());
  ASSERT_FALSE(form.edFpt->text().isEmpty());
  form.edKeySize->setText(QString::fromLatin1(GetParam().keySize));
  form.edSubKeySize->setText(QString::fromLatin1(GetParam().subKeySize));
  answers.Then(PressOk());
  Generate();
  EXPECT_EQ(OnlyMessage().text, QString::fromLatin1(GetParam().message));
  EXPECT_TRUE(form.KeyPair().empty());
  EXPECT_TRUE(form.edFpt->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoKeySizes,
                         ::testing::Values(SizeCase{"KeySizeNotANumber", "1024x", "2048",
                                                    "'1024x' is not a valid integer value"},
                                           SizeCase{"SubKeySizeEmpty", "1024", "", "'' is not a valid integer value"},
                                           SizeCase{"KeySizeTooLargeForAnInteger", "4294967296", "2048",
                                                    "'4294967296' is not a valid integer value"},
                                           SizeCase{"KeySizeNegative", "-1", "2048", "Range check error"},
                                           SizeCase{"SubKeySizeNegative", "1024", "-2048", "Range check error"}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(DemoKeyPanel, SizesOutsideTheHintsGoToTheComponentUnchanged) {
  form.edKeySize->setText(QStringLiteral("4096"));
  form.edSubKeySize->setText(QStringLiteral(" 0x400"));
  Generate();
  EXPECT_TRUE(answers.Seen().empty());
  EXPECT_FALSE(form.KeyPair().empty());
}

// A failed Generate Key says why under its own message, clears the
// fingerprint of the pair that is gone, and says so in the status line.
TEST_F(DemoKeyPanel, AFailedGenerateSaysWhyAndClearsTheFingerprint) {
  struct Case {
    const char* name;
    QString userID;
    QString passphrase;
    const char* reason;
  };
  const Case cases[] = {
      {"empty user ID", QString(), QStringLiteral("479"), "Bad parameters: the user ID is empty"},
      {"empty passphrase", QStringLiteral("321"), QString(), "Bad parameters: the passphrase is empty"},
      {"NUL in the passphrase", QStringLiteral("321"), QString::fromLatin1("4\0" "79", 4), "NUL"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    form.edUserID->setText(QStringLiteral("321"));
    form.edPwd->setText(QStringLiteral("479"));
    answers.Clear();
    Generate();
    ASSERT_FALSE(form.edFpt->text().isEmpty());
    form.edUserID->setText(test.userID);
    form.edPwd->setText(test.passphrase);
    answers.Then(PressOk());
    Generate();
    const SeenModal message = OnlyMessage();
    EXPECT_EQ(message.text, QStringLiteral("Error: Generate Key"));
    EXPECT_TRUE(message.detail.contains(QString::fromLatin1(test.reason))) << message.detail.toStdString();
    EXPECT_TRUE(form.KeyPair().empty());
    EXPECT_TRUE(form.edFpt->text().isEmpty());
    EXPECT_TRUE(form.sbStatus->currentMessage().startsWith(QStringLiteral("Generate Key failed: ")))
        << form.sbStatus->currentMessage().toStdString();
  }
}

}  // namespace
