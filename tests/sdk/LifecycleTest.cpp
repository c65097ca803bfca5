// Starting and stopping the SDK, and the one operation that must not keep its
// entry's address across an unload.
#include "platform/DynamicLibrary.h"
#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

using SdkLifecycle = WithFake;

TEST_F(SdkLifecycle, InitSdkCallsPGPsdkInitAndReturnsItsResult) {
  Fake().SetResult("PGPsdkInit", -11404);
  void* const library = PGP_SDK::SdkLibrary();
  EXPECT_EQ(PGP_SDK::InitSdk(), -11404);
  EXPECT_EQ(FakeSdk::CallNames(Fake()), std::vector<std::string>{"PGPsdkInit"});
  EXPECT_EQ(PGP_SDK::SdkLibrary(), library);
}

TEST_F(SdkLifecycle, CleanupSdkCallsPGPsdkCleanupThenReleasesTheLibrary) {
  // A reference of the test's own keeps the fake mapped, so its log can be read
  // after the binding has let go of it.
  const Platform::LibraryHandle ours = Platform::LoadLibrary(TARNWICK_SCENARIO_DIR + ExpectedLibrarySystemName());
  ASSERT_EQ(ours, PGP_SDK::SdkLibrary());
  const std::string path = PGP_SDK::SdkLibraryPath();
  Fake().SetResult("PGPsdkCleanup", -11405);

  EXPECT_EQ(PGP_SDK::CleanupSdk(), -11405);

  EXPECT_EQ(PGP_SDK::SdkLibrary(), nullptr);
  EXPECT_EQ(FakeSdk::CallNames(Fake()), std::vector<std::string>{"PGPsdkCleanup"});
  // The path and the generation outlive the unload; the binding's own
  // shut-down clears the path.
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), path);
  EXPECT_EQ(PGP_SDK::KeySetApi(), kExpectedKeySetApi);
  PGP_SDK::ShutdownBinding();
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), "");
  Platform::UnloadLibrary(ours);
}

TEST_F(SdkLifecycle, KeyEntropyNeededLooksItsEntryUpAtEveryCall) {
  Fake().SetResult("PGPGetKeyEntropyNeeded", 777);
  EXPECT_EQ(PGP_SDK::PGPGetKeyEntropyNeeded(kContext, {}), 777u);
  EXPECT_EQ(PGP_SDK::PGPGetKeyEntropyNeeded(kContext, {kOneList}), 777u);
  EXPECT_EQ(FakeSdk::CallsNamed(Fake(), "PGPGetKeyEntropyNeeded").size(), 2u);
  fake_ = nullptr;  // gone with the library

  PGP_SDK::CleanupSdk();

  // A kept address would point into the unloaded library.
  EXPECT_EQ(PGP_SDK::PGPGetKeyEntropyNeeded(kContext, {}), 4294955796u);
}

}  // namespace
}  // namespace SdkTest
