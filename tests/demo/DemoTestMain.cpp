// The demo's tests run as the program does: the component starts first, then
// one application object (on the platform the test's environment names,
// offscreen), and the component shuts down after it has gone. Settings are
// read from a folder of the test's own, so a person's settings never count.
// Nothing is made while the tests are only listed.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "component/Tarnwick.h"
#include "demo/DemoApplication.h"
#include "tests/demo/DemoTest.h"

namespace {

class DemoApplicationEnvironment final : public ::testing::Environment {
 public:
  DemoApplicationEnvironment(int argc, char** argv) : argc_(argc), argv_(argv) {}

  void SetUp() override {
    settings_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(settings_->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
    Tarnwick::ComponentStartup();
    application_ = std::make_unique<TDemoApplication>(argc_, argv_);
    application_->SetTitle(QString::fromLatin1(DemoTest::kTitle));
  }

  void TearDown() override {
    application_.reset();
    Tarnwick::ComponentShutdown();
    settings_.reset();
  }

 private:
  int argc_;  // QApplication keeps a reference to it
  char** argv_;
  std::unique_ptr<QTemporaryDir> settings_;
  std::unique_ptr<TDemoApplication> application_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new DemoApplicationEnvironment(argc, argv));
  return RUN_ALL_TESTS();
}
