// A start with no SDK library anywhere the component looks: the warning is
// shown once, over the window being made, and the window opens afterwards
// and works as usual.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "component/Tarnwick.h"
#include "tests/demo/DemoTest.h"

namespace {

using namespace DemoTest;

TEST(DemoWithoutSdk, WarnsOnceWhileTheWindowIsMadeAndTheWindowStillOpens) {
  ASSERT_FALSE(Tarnwick::SdkLoaded());
  ModalAnswers answers;
  QString owner;
  answers.Then(Inspect(
      [&](QWidget& box) {
        if (box.parentWidget() != nullptr) owner = box.parentWidget()->objectName();
      },
      PressOk()));
  TForm1 form;
  ASSERT_EQ(answers.Seen().size(), 1u);
  const SeenModal& warning = answers.Seen()[0];
  EXPECT_EQ(warning.className, QStringLiteral("QMessageBox"));
  EXPECT_EQ(warning.title, QStringLiteral("Warning"));
  EXPECT_EQ(warning.icon, QMessageBox::Warning);
  EXPECT_EQ(warning.buttons.size(), 1);
  EXPECT_EQ(warning.text.split(QLatin1Char('\n')),
            QStringList({"File \"PGP_SDK.DLL\" not found, demo will not functioning.",
                         "Installation of the Tarnwick SDK required."}));
  EXPECT_EQ(owner, QStringLiteral("Form1"));
  // The detail names the files and the folders searched, the program's first.
  EXPECT_EQ(warning.detail, QString::fromStdString(Tarnwick::SdkLibrarySearchText()));
  EXPECT_TRUE(warning.detail.contains(QStringLiteral("libPGP_SDK.so and libPGPSDK.so")));
  EXPECT_TRUE(warning.detail.contains(QStringLiteral("\n  ") + QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/\n")));

  form.show();
  EXPECT_TRUE(form.isVisible());
  answers.Then(PressOk());
  form.bnCreate->click();
  EXPECT_TRUE(form.KeyPair().empty());
  ASSERT_EQ(answers.Seen().size(), 2u) << "Generate Key without an SDK says why";
  EXPECT_EQ(answers.Seen()[1].text, QStringLiteral("Error: Generate Key"));
  EXPECT_TRUE(answers.Seen()[1].detail.contains(QStringLiteral("no SDK library is loaded")))
      << answers.Seen()[1].detail.toStdString();
}

}  // namespace
