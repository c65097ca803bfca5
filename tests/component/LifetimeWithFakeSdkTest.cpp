// Start-up, per-thread contexts, shut-down and SDK error text with the
// recording key-set double as the SDK.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "component/ContextList.h"
#include "component/Tarnwick.h"
#include "platform/DynamicLibrary.h"
#include "tests/fakes/FakeSdkAccess.h"

namespace {

using FakeSdk::CallsNamed;

// Starts the component and keeps a reference of its own to the double, so the
// double's log outlives the component's shut-down, which unloads the library.
class ComponentWithFakeSdk : public testing::Test {
 protected:
  void SetUp() override {
    Tarnwick::ComponentStartup();
    ASSERT_TRUE(Tarnwick::SdkLoaded());
    library_ = Platform::LoadLibrary(TARNWICK_SCENARIO_DIR "PGP_SDK.DLL");
    control_ = FakeSdk::ControlOf(library_);
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override {
    Tarnwick::ComponentShutdown();
    Platform::UnloadLibrary(library_);
  }

  Platform::LibraryHandle library_ = nullptr;
  const FakeSdk::Control* control_ = nullptr;
};

TEST_F(ComponentWithFakeSdk, StartupInitializesTheSdkOnce) {
  Tarnwick::ComponentStartup();  // a second start-up does nothing
  EXPECT_EQ(CallsNamed(*control_, "PGPsdkInit").size(), 1u);
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), TARNWICK_SCENARIO_DIR);
}

TEST_F(ComponentWithFakeSdk, SameThreadGetsTheSameContextMadeOnce) {
  const Tarnwick::ContextRef first = Tarnwick::GetContext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Tarnwick::GetContext(), first);
  const auto made = CallsNamed(*control_, "PGPNewContext");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].args[0], 0x01000000u);
  EXPECT_EQ(Tarnwick::ContextList()->Count(), 1u);
}

TEST_F(ComponentWithFakeSdk, EachThreadGetsItsOwnContext) {
  const Tarnwick::ContextRef mine = Tarnwick::GetContext();
  Tarnwick::ContextRef theirs = nullptr;
  Tarnwick::ContextRef theirsAgain = nullptr;
  std::thread([&] {
    theirs = Tarnwick::GetContext();
    theirsAgain = Tarnwick::GetContext();
  }).join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(theirsAgain, theirs);
  EXPECT_EQ(Tarnwick::ContextList()->Count(), 2u);
  EXPECT_EQ(CallsNamed(*control_, "PGPNewContext").size(), 2u);
}

TEST_F(ComponentWithFakeSdk, FailedContextIsRememberedAsNull) {
  control_->SetResult("PGPNewContext", -11000);
  EXPECT_EQ(Tarnwick::GetContext(), nullptr);
  control_->ClearResult("PGPNewContext");
  EXPECT_EQ(Tarnwick::GetContext(), nullptr);  // no second attempt for this thread
  EXPECT_EQ(CallsNamed(*control_, "PGPNewContext").size(), 1u);
  EXPECT_EQ(Tarnwick::ContextList()->Count(), 1u);
}

TEST_F(ComponentWithFakeSdk, ShutdownFreesOnlyRealContextsThenCleansUp) {
  control_->SetResult("PGPNewContext", -11000);
  ASSERT_EQ(Tarnwick::GetContext(), nullptr);
  control_->ClearResult("PGPNewContext");
  Tarnwick::ContextRef other = nullptr;
  std::thread([&] { other = Tarnwick::GetContext(); }).join();
  ASSERT_NE(other, nullptr);
  control_->ClearCalls();

  Tarnwick::ComponentShutdown();

  const auto names = FakeSdk::CallNames(*control_);
  EXPECT_EQ(names, (std::vector<std::string>{"PGPFreeContext", "PGPsdkCleanup"}));
  const auto freed = CallsNamed(*control_, "PGPFreeContext");
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0].args[0], reinterpret_cast<std::uintptr_t>(other));
  EXPECT_EQ(PGP_SDK::SdkLibrary(), nullptr);
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), "");
}

TEST_F(ComponentWithFakeSdk, AfterShutdownNothingReachesTheSdk) {
  Tarnwick::ComponentShutdown();
  control_->ClearCalls();
  Tarnwick::ComponentStartup();  // the component runs once per process
  EXPECT_EQ(Tarnwick::ContextList(), nullptr);
  EXPECT_EQ(Tarnwick::GetContext(), nullptr);
  EXPECT_FALSE(Tarnwick::SdkLoaded());
  EXPECT_TRUE(control_->Calls().empty());
}

TEST_F(ComponentWithFakeSdk, RaiseSdkErrorCarriesTheSdkText) {
  Tarnwick::RaiseSdkError(0);
  EXPECT_TRUE(CallsNamed(*control_, "PGPGetErrorString").empty());

  control_->SetErrorText("The passphrase is wrong");
  try {
    Tarnwick::RaiseSdkError(-11000);
    FAIL() << "no exception";
  } catch (const Tarnwick::Exception& error) {
    EXPECT_STREQ(error.what(), "The passphrase is wrong");
  }
  try {
    Tarnwick::RaiseSdkError(5);
    FAIL() << "no exception";
  } catch (const Tarnwick::Exception& error) {
    EXPECT_STREQ(error.what(), "Undescribed PGP Error 5");
  }
}

TEST_F(ComponentWithFakeSdk, RaiseSdkErrorPassesOnTheDescriptionFailure) {
  control_->SetResult("PGPGetErrorString", -11495);
  try {
    Tarnwick::RaiseSdkError(-10600);
    FAIL() << "no exception";
  } catch (const Tarnwick::Exception& error) {
    EXPECT_STREQ(error.what(), "Error -11495 getting PGP error message -10600");
  }
}

}  // namespace
