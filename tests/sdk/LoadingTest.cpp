// Which library the binding loads and what it records about it. Each scenario
// program is built with the library it should find (TARNWICK_EXPECTED_LIBRARY,
// "" for none) and the generation that follows (TARNWICK_EXPECTED_KEYSET_API).
#include "platform/DynamicLibrary.h"
#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

const bool kLibraryExpected = !kExpectedLibrary.empty();

TEST(SdkLoading, StartsWithNoLibraryAndTheKeySetGeneration) {
  EXPECT_EQ(PGP_SDK::SdkLibrary(), nullptr);
  EXPECT_TRUE(PGP_SDK::KeySetApi());
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), "");
}

TEST(SdkLoading, LoadsTheLibraryOfTheScenarioAndRecordsItsGeneration) {
  EXPECT_EQ(PGP_SDK::LoadSdkLibrary(), kLibraryExpected);
  EXPECT_EQ(PGP_SDK::KeySetApi(), kExpectedKeySetApi);
  if (!kLibraryExpected) {
    EXPECT_EQ(PGP_SDK::SdkLibrary(), nullptr);
    EXPECT_EQ(PGP_SDK::SdkLibraryPath(), "");
    return;
  }
  ASSERT_NE(PGP_SDK::SdkLibrary(), nullptr);
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), TARNWICK_SCENARIO_DIR);
  EXPECT_EQ(Platform::ModuleFileName(PGP_SDK::SdkLibrary()), TARNWICK_SCENARIO_DIR + kExpectedLibrary);
}

TEST(SdkLoading, LoadingAgainKeepsLibraryGenerationAndPath) {
  const bool first = PGP_SDK::LoadSdkLibrary();
  void* const library = PGP_SDK::SdkLibrary();
  const std::string path = PGP_SDK::SdkLibraryPath();
  EXPECT_EQ(PGP_SDK::LoadSdkLibrary(), first);
  EXPECT_EQ(PGP_SDK::SdkLibrary(), library);
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), path);
  EXPECT_EQ(PGP_SDK::KeySetApi(), kExpectedKeySetApi);
}

TEST(SdkLoading, InitSdkLoadsFirst) {
  EXPECT_EQ(PGP_SDK::InitSdk(), kLibraryExpected ? 0 : kMissing);
  EXPECT_EQ(PGP_SDK::SdkLibrary() != nullptr, kLibraryExpected);
  EXPECT_EQ(PGP_SDK::KeySetApi(), kExpectedKeySetApi);
}

TEST(SdkLoading, CleanupSdkWithNoLibraryLoadedReportsTheMissingEntry) {
  EXPECT_EQ(PGP_SDK::CleanupSdk(), kMissing);
  EXPECT_EQ(PGP_SDK::SdkLibrary(), nullptr);
  // A load after it works as the first one would.
  EXPECT_EQ(PGP_SDK::LoadSdkLibrary(), kLibraryExpected);
}

}  // namespace
}  // namespace SdkTest
