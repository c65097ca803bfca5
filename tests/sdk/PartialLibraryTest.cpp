// A key-set library without PGPsdkCleanup and PGPOLastOption (and the other
// entries of kKeySetPartialLacks): what still works and how.
#include "platform/DynamicLibrary.h"
#include "tests/sdk/SingleListCases.h"

namespace SdkTest {
namespace {

using PartialLibrary = WithFake;

// The missing entry is reported through the result, but must not keep the binding from letting go
// of the library.
TEST_F(PartialLibrary, CleanupWithoutPGPsdkCleanupStillReleasesTheLibrary) {
  // A second reference keeps the fake mapped after CleanupSdk, so its log can still be read.
  const Platform::LibraryHandle ours = Platform::LoadLibrary(TARNWICK_SCENARIO_DIR + ExpectedLibrarySystemName());
  ASSERT_EQ(ours, PGP_SDK::SdkLibrary());
  EXPECT_EQ(PGP_SDK::CleanupSdk(), kMissing);
  EXPECT_EQ(PGP_SDK::SdkLibrary(), nullptr);
  EXPECT_TRUE(Fake().Calls().empty());
  // Comes last, because Fake() reads from the library this releases.
  Platform::UnloadLibrary(ours);
}

class SingleListWithoutLastOption : public WithFake, public ::testing::WithParamInterface<SingleListCase> {};

TEST_P(SingleListWithoutLastOption, ClosesWithNull) {
  const SingleListCase& c = GetParam();
  Fake().SetResult(c.name, -11403);
  EXPECT_EQ(c.call(kOneList), -11403);
  const std::vector<Call> calls = Calls();
  // Only the operation itself is logged, as there is no PGPOLastOption to call. PGPExport thus
  // gets the context, 0x1610 and 0.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, c.name);
  EXPECT_EQ(calls[0].args, Concat(c.fixed, {Word(kOneList), 0}));
}

INSTANTIATE_TEST_SUITE_P(Each, SingleListWithoutLastOption, ::testing::ValuesIn(SingleListCases()), CaseName{});

}  // namespace
}  // namespace SdkTest
