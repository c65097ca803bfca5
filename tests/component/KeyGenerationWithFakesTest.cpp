// Key pair generation as the component drives it, against the recording SDK
// double and the recording dialog double: the sizes it passes, when it asks
// for the random-data dialog, and what a failing dialog does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "platform/DynamicLibrary.h"
#include "tests/fakes/FakeSdkAccess.h"

namespace {

using FakeSdk::CallsNamed;

constexpr Tarnwick::WindowHandle kWindow = 0x4242;
constexpr std::int64_t kUserAbort = TarnwickEngine::kPGPError_UserAbort;

// Keeps references of its own to both doubles so their logs outlive the
// component's unloading of them.
class GenerationWithFakes : public testing::Test {
 protected:
  void SetUp() override {
    Tarnwick::ComponentStartup();
    sdkLibrary_ = Platform::LoadLibrary(TARNWICK_SCENARIO_DIR "PGP_SDK.DLL");
    dialogLibrary_ = Platform::LoadLibrary(TARNWICK_SCENARIO_DIR "PGPsdkUI.dll");
    sdk_ = FakeSdk::ControlOf(sdkLibrary_);
    ASSERT_NE(sdk_, nullptr);
    dialog_ = FakeSdk::ControlOf(dialogLibrary_);
  }
  void TearDown() override {
    Tarnwick::ComponentShutdown();
    Platform::UnloadLibrary(dialogLibrary_);
    Platform::UnloadLibrary(sdkLibrary_);
  }

  bool Generate(std::uint32_t keySize = 1024, std::uint32_t subKeySize = 2048) {
    return Tarnwick::GenerateKeyPair(kWindow, "321", "479", text_, keySize, subKeySize);
  }

  // The (algorithm, bits) of every key-generation parameter option made.
  std::vector<std::pair<std::int64_t, std::int64_t>> KeyGenParams() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> params;
    for (const auto& call : CallsNamed(*sdk_, "PGPOKeyGenParams")) params.emplace_back(call.Signed(1), call.Signed(2));
    return params;
  }

  Platform::LibraryHandle sdkLibrary_ = nullptr;
  Platform::LibraryHandle dialogLibrary_ = nullptr;
  const FakeSdk::Control* sdk_ = nullptr;
  const FakeSdk::Control* dialog_ = nullptr;
  std::string text_ = "left over";
};

TEST_F(GenerationWithFakes, EmptyUserIDOrPassphraseCallsNothing) {
  sdk_->ClearCalls();
  EXPECT_FALSE(Tarnwick::GenerateKeyPair(kWindow, "", "479", text_, 1024, 2048));
  EXPECT_EQ(text_, "");
  EXPECT_FALSE(Tarnwick::GenerateKeyPair(kWindow, "321", "", text_, 1024, 2048));
  EXPECT_TRUE(sdk_->Calls().empty());
  ASSERT_NE(dialog_, nullptr);
  EXPECT_TRUE(dialog_->Calls().empty());
}

struct SizeCase {
  std::uint32_t keySize, subKeySize;
  std::int64_t keyBits, subKeyBits;
  friend std::ostream& operator<<(std::ostream& out, const SizeCase& c) {
    return out << c.keySize << "/" << c.subKeySize;
  }
};

class GenerationSizes : public GenerationWithFakes, public testing::WithParamInterface<SizeCase> {};

TEST_P(GenerationSizes, ReachTheSdkClampedInEstimateAndGeneration) {
  sdk_->SetResult("PGPGlobalRandomPoolGetEntropy", 100000);
  ASSERT_TRUE(Generate(GetParam().keySize, GetParam().subKeySize));
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected{{17, GetParam().keyBits},
                                                                    {16, GetParam().subKeyBits},
                                                                    {17, GetParam().keyBits},
                                                                    {16, GetParam().subKeyBits}};
  EXPECT_EQ(KeyGenParams(), expected);
}

INSTANTIATE_TEST_SUITE_P(Clamping, GenerationSizes,
                         testing::Values(SizeCase{300, 100, 512, 512}, SizeCase{2048, 4096, 1024, 4096},
                                         SizeCase{1024, 2048, 1024, 2048}, SizeCase{512, 512, 512, 512}));

TEST_F(GenerationWithFakes, WellFilledPoolNeedsNoDialogInTheKeySetGeneration) {
  sdk_->SetResult("PGPGetKeyEntropyNeeded", 200);
  sdk_->SetResult("PGPGlobalRandomPoolGetEntropy", 401);
  ASSERT_TRUE(Generate());
  ASSERT_NE(dialog_, nullptr);
  EXPECT_TRUE(dialog_->Calls().empty());
  EXPECT_EQ(CallsNamed(*sdk_, "PGPGenerateKey").size(), 1u);
  EXPECT_EQ(CallsNamed(*sdk_, "PGPGenerateSubKey").size(), 1u);
}

TEST_F(GenerationWithFakes, ShortPoolShowsTheDialogForTheSumNeeded) {
  sdk_->SetResult("PGPGetKeyEntropyNeeded", 200);
  sdk_->SetResult("PGPGlobalRandomPoolGetEntropy", 400);  // equal is not enough
  ASSERT_TRUE(Generate());
  ASSERT_NE(dialog_, nullptr);
  const auto names = FakeSdk::CallNames(*dialog_);
  EXPECT_EQ(names, (std::vector<std::string>{"PGPsdkUILibInit", "PGPOUIParentWindowHandle",
                                             "PGPCollectRandomDataDialog", "PGPsdkUILibCleanup"}));
  const auto parent = CallsNamed(*dialog_, "PGPOUIParentWindowHandle");
  ASSERT_EQ(parent.size(), 1u);
  EXPECT_EQ(parent[0].args[1], kWindow);
  const auto shown = CallsNamed(*dialog_, "PGPCollectRandomDataDialog");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].args[1], 400u);
  EXPECT_EQ(shown[0].args.back(), SdkAbi::kOptionListEndValue);
}

TEST_F(GenerationWithFakes, CancelledDialogIsFalseWithoutException) {
  ASSERT_NE(dialog_, nullptr);
  dialog_->SetResult("PGPCollectRandomDataDialog", kUserAbort);
  EXPECT_FALSE(Generate());
  EXPECT_EQ(text_, "");
  EXPECT_TRUE(CallsNamed(*sdk_, "PGPGenerateKey").empty());
  // Everything made so far was released.
  EXPECT_EQ(CallsNamed(*sdk_, "PGPFreeKeySet").size(), 1u);
}

TEST_F(GenerationWithFakes, NegativeEntropyCountIsARangeError) {
  sdk_->SetResult("PGPGetKeyEntropyNeeded", -11000);
  EXPECT_THROW(
      {
        try {
          Generate();
        } catch (const Tarnwick::ERangeError& error) {
          EXPECT_STREQ(error.what(), "Range check error");
          throw;
        }
      },
      Tarnwick::ERangeError);
  EXPECT_EQ(text_, "");
}

TEST_F(GenerationWithFakes, FailedGenerationRaisesTheSdkTextAndReleasesAll) {
  sdk_->SetResult("PGPGlobalRandomPoolGetEntropy", 100000);
  sdk_->SetResult("PGPGenerateSubKey", -11000);
  sdk_->SetErrorText("Key generation failed");
  try {
    Generate();
    FAIL() << "no exception";
  } catch (const Tarnwick::Exception& error) {
    EXPECT_STREQ(error.what(), "Key generation failed");
  }
  EXPECT_EQ(text_, "");
  // Every option list was released, then the master key, then the key set.
  EXPECT_EQ(CallsNamed(*sdk_, "PGPFreeOptionList").size(), CallsNamed(*sdk_, "PGPBuildOptionList").size());
  const auto freed = CallsNamed(*sdk_, "PGPFreeKeySet");
  ASSERT_EQ(freed.size(), 2u);
  EXPECT_EQ(freed[0].args[0], CallsNamed(*sdk_, "PGPGenerateKey").at(0).outputs.at(0));
  EXPECT_EQ(freed[1].args[0], CallsNamed(*sdk_, "PGPNewKeySet").at(0).outputs.at(0));
}

}  // namespace
