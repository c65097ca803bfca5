// The binding against the real SDK libraries of engine/: contexts, error text,
// and option lists of any length through the open-array calls. (Entries a
// library lacks are tried on the partial test doubles: the engine now exports
// every entry of its generation.)
#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PGP_SDK::InitSdk(), 0);
    ASSERT_EQ(PGP_SDK::KeySetApi(), kExpectedKeySetApi);
    ASSERT_EQ(PGP_SDK::PGPNewContext(SdkAbi::kContextApiVersion, &context_), 0);
    ASSERT_NE(context_, nullptr);
  }

  void TearDown() override {
    EXPECT_EQ(PGP_SDK::PGPFreeContext(context_), 0);
    EXPECT_EQ(PGP_SDK::CleanupSdk(), 0);
  }

  ContextRef context_ = nullptr;
};

TEST_F(Engine, ContextsAreDistinct) {
  ContextRef other = nullptr;
  ASSERT_EQ(PGP_SDK::PGPNewContext(SdkAbi::kContextApiVersion, &other), 0);
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, context_);
  EXPECT_EQ(PGP_SDK::PGPFreeContext(other), 0);
}

TEST_F(Engine, DescribesCodesOfItsRange) {
  for (const SdkError code : {-11500, -11491, -10500}) {
    std::string text;
    EXPECT_NO_THROW(text = PGP_SDK::GetSdkErrorText(code)) << code;
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find("Undescribed"), std::string::npos) << code;
  }
  EXPECT_EQ(PGP_SDK::GetSdkErrorText(5), "Undescribed PGP Error 5");
}

TEST_F(Engine, LastOptionAndDetachedSignatureGiveLists) {
  const OptionListRef last = PGP_SDK::PGPOLastOption(context_);
  EXPECT_NE(last, nullptr);
  const OptionListRef detached = PGP_SDK::PGPODetachedSig(context_, {});
  EXPECT_NE(detached, nullptr);
  EXPECT_EQ(PGP_SDK::PGPFreeOptionList(detached), 0);
  EXPECT_EQ(PGP_SDK::PGPFreeOptionList(last), 0);
}

TEST_F(Engine, RandomPoolStartsSeeded) { EXPECT_GT(PGP_SDK::PGPGlobalRandomPoolGetEntropy(), 0u); }

class EngineOptionLists : public Engine, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // `count` option lists of one option each, from the SDK's constructors.
  std::vector<OptionListRef> MakeOptions() const {
    std::vector<OptionListRef> options;
    for (std::size_t i = 0; i < GetParam(); ++i) {
      options.push_back(i % 2 == 0 ? PGP_SDK::PGPOArmorOutput(context_, 1)
                                   : PGP_SDK::PGPOCompression(context_, 0));
    }
    return options;
  }

  // The constructors' lists went with the call they were given to.
  static void ExpectConsumed(const std::vector<OptionListRef>& lists) {
    for (OptionListRef list : lists) EXPECT_NE(PGP_SDK::PGPFreeOptionList(list), 0);
  }
};

TEST_P(EngineOptionLists, BuildTakesEveryList) {
  const std::vector<OptionListRef> options = MakeOptions();
  for (OptionListRef option : options) ASSERT_NE(option, nullptr);
  OptionListRef built = nullptr;
  EXPECT_EQ(PGP_SDK::PGPBuildOptionList(context_, &built, options), 0);
  EXPECT_NE(built, nullptr);
  EXPECT_EQ(PGP_SDK::PGPFreeOptionList(built), 0);
  ExpectConsumed(options);
}

TEST_P(EngineOptionLists, AppendTakesEveryList) {
  const std::vector<OptionListRef> options = MakeOptions();
  for (OptionListRef option : options) ASSERT_NE(option, nullptr);
  OptionListRef list = nullptr;
  ASSERT_EQ(PGP_SDK::PGPNewOptionList(context_, &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(PGP_SDK::PGPAppendOptionList(context_, list, options), 0);
  EXPECT_EQ(PGP_SDK::PGPFreeOptionList(list), 0);
  ExpectConsumed(options);
}

INSTANTIATE_TEST_SUITE_P(Counts, EngineOptionLists, ::testing::Values(std::size_t{0}, 1, 6, 100),
                         [](const auto& info) { return std::to_string(info.param) + "Lists"; });

}  // namespace
}  // namespace SdkTest
