// A library that appears only after a first, failed load. The program starts
// with no SDK library beside it; the test puts the key-set fake there
// (TARNWICK_KEYSET_FAKE_FILE) and removes it again. It is the only case of its
// program, so no other case ever sees the copy.
#include <filesystem>

#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

const std::filesystem::path kCopy = std::filesystem::path(TARNWICK_SCENARIO_DIR) / "libPGP_SDK.so";

class LaterLoad : public ::testing::Test {
 protected:
  // A copy left by an interrupted earlier run would spoil the first attempt.
  void SetUp() override { std::filesystem::remove(kCopy); }
  void TearDown() override { std::filesystem::remove(kCopy); }
};

TEST_F(LaterLoad, FindsTheLibraryAndTheEntriesAFailedAttemptMissed) {
  ContextRef context = nullptr;
  EXPECT_EQ(PGP_SDK::PGPNewContext(0x01000000, &context), kMissing);
  EXPECT_EQ(PGP_SDK::PGPEncode(kContext, {kOneList}), kMissing);
  EXPECT_FALSE(PGP_SDK::LoadSdkLibrary());
  EXPECT_FALSE(PGP_SDK::KeySetApi());
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), "");
  EXPECT_EQ(PGP_SDK::PGPNewContext(0x01000000, &context), kMissing);

  std::filesystem::copy_file(TARNWICK_KEYSET_FAKE_FILE, kCopy);

  ASSERT_TRUE(PGP_SDK::LoadSdkLibrary());
  EXPECT_TRUE(PGP_SDK::KeySetApi());
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), TARNWICK_SCENARIO_DIR);
  const FakeSdk::Control* fake = LoadedFake();
  ASSERT_NE(fake, nullptr);
  fake->Reset();
  // The failed lookups were not kept: the same operations reach the library now.
  EXPECT_EQ(PGP_SDK::PGPNewContext(0x01000000, &context), 0);
  EXPECT_NE(context, nullptr);
  EXPECT_EQ(PGP_SDK::PGPEncode(kContext, {kOneList}), 0);
  EXPECT_EQ(FakeSdk::CallNames(*fake), (std::vector<std::string>{"PGPNewContext", "PGPEncode"}));
}

}  // namespace
}  // namespace SdkTest
