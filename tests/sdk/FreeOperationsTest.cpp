// Release operations: a null handle returns 0 at once, with or without a
// library, and never reaches the SDK; PGPFreeKeyDB alone passes a null on.
#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

// An empty name means the scenario has no library; operations that would reach the SDK then return
// kMissing.
const bool kLibraryExpected = !kExpectedLibrary.empty();

// The handle is a plain integer so that operations with different handle types fit one table; each
// lambda converts it. The case's name is also the SDK entry's name: SetUp sets the result under
// it, and the test compares the recorded call with it.
struct FreeCase : NamedCase {
  std::function<SdkError(std::uintptr_t handle)> release;
};

const FreeCase kFreeCases[] = {
    {{"PGPFreeContext"}, [](std::uintptr_t h) { return PGP_SDK::PGPFreeContext(MakeHandle<ContextRef>(h)); }},
    {{"PGPFreeData"}, [](std::uintptr_t h) { return PGP_SDK::PGPFreeData(MakeHandle<void*>(h)); }},
    {{"PGPFreeKeySet"}, [](std::uintptr_t h) { return PGP_SDK::PGPFreeKeySet(MakeHandle<KeySetRef>(h)); }},
    {{"PGPFreeKeyList"}, [](std::uintptr_t h) { return PGP_SDK::PGPFreeKeyList(MakeHandle<KeyListRef>(h)); }},
    {{"PGPFreeKeyIter"}, [](std::uintptr_t h) { return PGP_SDK::PGPFreeKeyIter(MakeHandle<KeyIterRef>(h)); }},
    {{"PGPFreeFileSpec"},
     [](std::uintptr_t h) { return PGP_SDK::PGPFreeFileSpec(MakeHandle<PGP_SDK::FileSpecRef>(h)); }},
    {{"PGPFreeOptionList"},
     [](std::uintptr_t h) { return PGP_SDK::PGPFreeOptionList(MakeHandle<OptionListRef>(h)); }},
};

// Loads whatever the scenario has; the fake's control when it is one.
class FreeOperations : public ::testing::TestWithParam<FreeCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(PGP_SDK::LoadSdkLibrary(), kLibraryExpected);
    fake_ = LoadedFake();
    if (kLibraryExpected) {
      ASSERT_NE(fake_, nullptr);
      fake_->Reset();
      // A result the release operation can only return by calling the SDK.
      fake_->SetResult(GetParam().name, -11470);
    }
  }

  // Stays null when the scenario has no library, so the tests check it before use.
  const FakeSdk::Control* fake_ = nullptr;
};

TEST_P(FreeOperations, NullHandleReturnsZeroWithoutReachingTheSdk) {
  // Holds without a library too: the answer is 0 there, not kMissing, because the null check comes
  // first.
  EXPECT_EQ(GetParam().release(0), 0);
  if (fake_ != nullptr) {
    EXPECT_TRUE(fake_->Calls().empty());
  }
}

TEST_P(FreeOperations, OtherHandlesArePassedOn) {
  // Any nonzero number serves as a handle, since the fake stands in for the SDK; the same number
  // must turn up as the only argument.
  const SdkError result = GetParam().release(0x6000);
  if (fake_ == nullptr) {
    EXPECT_EQ(result, kMissing);
    return;
  }
  EXPECT_EQ(result, -11470);
  const std::vector<Call> calls = fake_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, GetParam().name);
  EXPECT_EQ(calls[0].args, Words{0x6000});
}

INSTANTIATE_TEST_SUITE_P(Each, FreeOperations, ::testing::ValuesIn(kFreeCases), CaseName{});

// Kept out of the table because its null handle goes through: the result is the fake's -11470, not
// 0, and one call with the argument 0 is recorded. Without a library the same call gives kMissing,
// where the other operations still return 0.
TEST(FreeKeyDB, PassesANullHandleOn) {
  ASSERT_EQ(PGP_SDK::LoadSdkLibrary(), kLibraryExpected);
  const FakeSdk::Control* fake = LoadedFake();
  if (!kLibraryExpected) {
    EXPECT_EQ(PGP_SDK::PGPFreeKeyDB(nullptr), kMissing);
    return;
  }
  ASSERT_NE(fake, nullptr);
  fake->Reset();
  fake->SetResult("PGPFreeKeyDB", -11470);
  EXPECT_EQ(PGP_SDK::PGPFreeKeyDB(nullptr), -11470);
  const std::vector<Call> calls = fake->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "PGPFreeKeyDB");
  EXPECT_EQ(calls[0].args, Words{0});
}

}  // namespace
}  // namespace SdkTest
