// Generate Key in the key-database generation, whose key generation always
// asks for fresh random data: the SDK's random-data dialog opens over the
// window, and the key is made once it has collected enough, or not at all
// when it is cancelled.
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <iterator>

#include "component/Tarnwick.h"
#include "tests/demo/DemoTest.h"

namespace {

using namespace DemoTest;

class DemoRandomDataDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Tarnwick::SdkLoaded());
    ASSERT_FALSE(PGP_SDK::KeySetApi());
    form.show();
  }

  ModalAnswers answers;
  TForm1 form;
};

TEST_F(DemoRandomDataDialog, OpensOverTheWindowAndCancelledMakesNoKey) {
  const QWidget* owner = nullptr;
  answers.Then(Inspect([&](QWidget& dialog) { owner = dialog.parentWidget(); }, Cancel()));
  form.bnCreate->click();
  ASSERT_EQ(answers.Seen().size(), 1u) << "a cancelled dialog ends Generate Key silently";
  EXPECT_NE(answers.Seen()[0].className, QStringLiteral("QMessageBox"));
  EXPECT_EQ(owner, &form);
  EXPECT_TRUE(form.KeyPair().empty());
  EXPECT_TRUE(form.edFpt->text().isEmpty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DemoRandomDataDialog, KeysTypedIntoItFillItAndTheKeyIsMade) {
  // Consecutive keys differ, so the pool counts every press.
  static const Qt::Key kKeys[] = {Qt::Key_A, Qt::Key_7, Qt::Key_Space, Qt::Key_Q, Qt::Key_Z, Qt::Key_3};
  answers.Then([](QWidget& dialog, int tick) {
    QTest::keyClick(&dialog, kKeys[static_cast<std::size_t>(tick) % std::size(kKeys)]);
  });
  form.bnCreate->click();
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_FALSE(answers.AnswersLeft());
  ASSERT_FALSE(form.KeyPair().empty());
  Tarnwick::TPGPKeyInfoRec info;
  EXPECT_TRUE(Tarnwick::GetKeyInfo(form.KeyPair(), info));
  EXPECT_EQ(form.edFpt->text().toStdString(), info.Fingerprint);
  EXPECT_FALSE(info.Fingerprint.empty());
}

}  // namespace
