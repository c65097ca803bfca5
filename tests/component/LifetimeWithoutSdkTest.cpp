// The component with no SDK library anywhere: it starts, hands out null
// contexts, reports the SDK missing, and never crashes.
#include <gtest/gtest.h>

#include <thread>

#include "component/ContextList.h"
#include "component/Tarnwick.h"

namespace {

TEST(ComponentBeforeStartup, ReportsFailureWithoutTouchingTheSdk) {
  EXPECT_EQ(Tarnwick::ContextList(), nullptr);
  EXPECT_EQ(Tarnwick::GetContext(), nullptr);
  EXPECT_FALSE(Tarnwick::SdkLoaded());
  Tarnwick::ComponentShutdown();  // nothing to shut down
}

class ComponentWithoutSdk : public testing::Test {
 protected:
  void SetUp() override { Tarnwick::ComponentStartup(); }
  void TearDown() override { Tarnwick::ComponentShutdown(); }
};

TEST_F(ComponentWithoutSdk, SdkLoadedIsFalse) {
  EXPECT_FALSE(Tarnwick::SdkLoaded());
  EXPECT_FALSE(PGP_SDK::KeySetApi());
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), "");
}

TEST_F(ComponentWithoutSdk, NullContextsAreRegisteredOncePerThread) {
  EXPECT_EQ(Tarnwick::GetContext(), nullptr);
  EXPECT_EQ(Tarnwick::GetContext(), nullptr);
  EXPECT_EQ(Tarnwick::ContextList()->Count(), 1u);
  std::thread([] { EXPECT_EQ(Tarnwick::GetContext(), nullptr); }).join();
  EXPECT_EQ(Tarnwick::ContextList()->Count(), 2u);
}

TEST_F(ComponentWithoutSdk, SdkErrorsInTheSdkRangeCannotBeDescribed) {
  for (const Tarnwick::SdkError code : {-11500, -11000, -10500}) {
    try {
      Tarnwick::RaiseSdkError(code);
      FAIL() << "no exception for " << code;
    } catch (const Tarnwick::Exception& error) {
      EXPECT_EQ(std::string(error.what()), "Error -11500 getting PGP error message " + std::to_string(code));
    }
  }
}

}  // namespace
