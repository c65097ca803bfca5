// The component with no SDK library anywhere: it starts, hands out null
// contexts, reports the SDK missing, and never crashes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// Without an SDK every operation fails with a reason that says so, which the
// component can give although no SDK can describe its code.
TEST_F(ComponentWithoutSdk, OperationsFailWithTheReasonThatNoSdkIsLoaded) {
  const std::function<bool()> calls[] = {
      [] {
        std::string output;
        return Tarnwick::EncodeData({"key"}, "data", false, output, false, {}, {}, true, false);
      },
      [] {
        std::string output;
        Tarnwick::TSigners signers;
        return Tarnwick::DecodeData({"key"}, "479", "message", false, output, false, signers, false);
      },
      [] {
        Tarnwick::TPGPKeyInfoRec info;
        return Tarnwick::GetKeyInfo("key", info);
      },
      [] {
        std::string pair;
        return Tarnwick::GenerateKeyPair(0, "321", "479", pair, 1024, 1024);
      },
  };
  for (const auto& call : calls) {
    EXPECT_FALSE(call());
    EXPECT_NE(Tarnwick::LastErrorCode(), 0);
    EXPECT_NE(Tarnwick::LastErrorText().find("no SDK library is loaded"), std::string::npos)
        << Tarnwick::LastErrorText();
  }
}

// What a program shows a user who has to install the SDK: the file names and
// the folders, in the order they were tried. In a test program the binding's
// module is the program itself, so its folder is listed once.
TEST_F(ComponentWithoutSdk, SearchTellsTheFileNamesAndTheFoldersLookedIn) {
  ASSERT_FALSE(Tarnwick::SdkLoaded());
  const std::string scenario = TARNWICK_SCENARIO_DIR;
  const Tarnwick::TSdkSearch search = Tarnwick::SdkLibrarySearch();
  EXPECT_EQ(search.FileNames, (std::vector<std::string>{"libPGP_SDK.so", "libPGPSDK.so"}));
  EXPECT_EQ(search.Folders, (std::vector<std::string>{scenario, scenario + "tarnwick/"}));
  EXPECT_EQ(Tarnwick::SdkLibrarySearchText(),
            "Looked for libPGP_SDK.so and libPGPSDK.so in these folders, in this order:\n"
            "  " + scenario + "\n"
            "  " + scenario + "tarnwick/\n"
            "then through the system's library search (LD_LIBRARY_PATH, /etc/ld.so.conf, /lib, /usr/lib).");
}

}  // namespace
