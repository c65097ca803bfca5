// What operations give when their entry cannot be reached: no library at all,
// or a library without the entry. Built into each scenario that lacks entries;
// the scenario says which (TARNWICK_LACKS_ALL, TARNWICK_LACKS_KEYSET_PARTIAL,
// TARNWICK_LACKS_KEYDB_PARTIAL), and only cases of absent entries run.
#include <algorithm>
#include <string_view>

#include "tests/fakes/FakePartialEntries.h"
#include "tests/sdk/SingleListCases.h"

namespace SdkTest {
namespace {

// Tells whether the scenario's library lacks an entry. With TARNWICK_LACKS_ALL every name is
// absent; otherwise the name is looked up in the fake's own list, and a name not on it counts as
// present.
bool Absent(std::string_view entry) {
#if defined(TARNWICK_LACKS_ALL)
  // This branch has no other use for the parameter; the cast avoids an unused-parameter warning.
  static_cast<void>(entry);
  return true;
#elif defined(TARNWICK_LACKS_KEYSET_PARTIAL)
  return std::ranges::find(FakeSdk::kKeySetPartialLacks, entry) != std::end(FakeSdk::kKeySetPartialLacks);
#elif defined(TARNWICK_LACKS_KEYDB_PARTIAL)
  return std::ranges::find(FakeSdk::kKeyDBPartialLacks, entry) != std::end(FakeSdk::kKeyDBPartialLacks);
#else
#error "the scenario must say which entries its library lacks"
#endif
}

// One operation whose entry is absent. The name must be the entry's exact name, since Absent()
// filters the table by it.
struct MissingCase : NamedCase {
  std::function<std::uint64_t()> call;  // the result as a word
  // Compared with the word from call, so it has to take the same form. An operation returning an
  // unsigned count gives the code -11500 as 4294967296 - 11500 = 4294955796.
  std::uint64_t expected;
};

// Lists the operations with their missing results, adds the single-list calls, then keeps the
// cases whose entry is absent here. Operations returning an error code expect the missing code,
// those returning handles 0.
std::vector<MissingCase> MissingCases() {
  // A constant reference to the global: the cases use it without capturing it.
  constexpr Outs& o = g_outs;
  // Passed through Word like the results, so that a negative code compares equal as a 64-bit word.
  const std::uint64_t code = Word(kMissing);
  std::vector<MissingCase> cases = {
      {{"PGPsdkInit"}, [] { return Word(PGP_SDK::InitSdk()); }, code},
      {{"PGPNewContext"}, [] { return Word(PGP_SDK::PGPNewContext(0x01000000, &o.context)); }, code},
      {{"PGPNewKeySet"}, [] { return Word(PGP_SDK::PGPNewKeySet(kContext, &o.set)); }, code},
      {{"PGPFreeKeyDB"}, [] { return Word(PGP_SDK::PGPFreeKeyDB(nullptr)); }, code},
      {{"PGPGetKeyBoolean"}, [] { return Word(PGP_SDK::PGPGetKeyBoolean(kKey, 60, &o.boolean)); }, code},
      {{"PGPOrderKeySet"}, [] { return Word(PGP_SDK::PGPOrderKeySet(kKeySet, 2, &o.list)); }, code},
      {{"PGPKeyIterNextUserID"}, [] { return Word(PGP_SDK::PGPKeyIterNextUserID(kIter, &o.object)); }, code},
      {{"PGPGetUserIDStringBuffer"},
       [] { return Word(PGP_SDK::PGPGetUserIDStringBuffer(kUserID, 80, 256, o.buffer, &o.length)); }, code},
      {{"PGPGetPrimaryUserIDNameBuffer"},
       [] { return Word(PGP_SDK::PGPGetPrimaryUserIDNameBuffer(kKey, 256, o.buffer, &o.length)); }, code},
      {{"PGPSetPrimaryUserID"}, [] { return Word(PGP_SDK::PGPSetPrimaryUserID(kUserID, {kOneList})); }, code},
      {{"PGPCheckKeyRingSigs"}, [] { return Word(PGP_SDK::PGPCheckKeyRingSigs(kKeySet, kKeyDB, 1)); }, code},
      {{"PGPGetErrorString"}, [] { return Word(PGP_SDK::PGPGetErrorString(-11000, 256, o.buffer)); }, code},
      {{"PGPEncode"}, [] { return Word(PGP_SDK::PGPEncode(kContext, {kOneList})); }, code},
      {{"PGPImportKeySet"}, [] { return Word(PGP_SDK::PGPImportKeySet(kContext, &o.set, {kOneList})); }, code},
      {{"PGPAppendOptionList"},
       [] { return Word(PGP_SDK::PGPAppendOptionList(kContext, kListToExtend, {kOneList})); }, code},
      {{"PGPBuildOptionList"},
       [] {
         // Starts as a non-null value, so a null afterwards can only have come from the call.
         auto built = MakeHandle<OptionListRef>(0xBAD0);
         const SdkError result = PGP_SDK::PGPBuildOptionList(kContext, &built, {kOneList});
         // One word carries both checks: if the out list kept 0xBAD0, that value is returned and
         // does not equal the expected code.
         return built == nullptr ? Word(result) : Word(built);  // the out list must be null
       },
       code},
      {{"PGPOInputBuffer"}, [] { return Word(PGP_SDK::PGPOInputBuffer(kContext, "x", 1)); }, 0},
      {{"PGPOLastOption"}, [] { return Word(PGP_SDK::PGPOLastOption(kContext)); }, 0},
      {{"PGPOSignWithKey"}, [] { return Word(PGP_SDK::PGPOSignWithKey(kContext, kKey, {kOneList})); }, 0},
      {{"PGPODetachedSig"}, [] { return Word(PGP_SDK::PGPODetachedSig(kContext, {})); }, 0},
      {{"PGPPeekKeySetKeyDB"}, [] { return Word(PGP_SDK::PGPPeekKeySetKeyDB(kKeySet)); }, 0},
      {{"PGPPeekKeyDBRootKeySet"}, [] { return Word(PGP_SDK::PGPPeekKeyDBRootKeySet(kKeyDB)); }, 0},
      {{"PGPGlobalRandomPoolAddKeystroke"}, [] { return Word(PGP_SDK::PGPGlobalRandomPoolAddKeystroke(65)); }, 0},
      {{"PGPGlobalRandomPoolMouseMoved"}, [] { return Word(PGP_SDK::PGPGlobalRandomPoolMouseMoved()); }, 0},
      {{"PGPGlobalRandomPoolGetEntropy"}, [] { return Word(PGP_SDK::PGPGlobalRandomPoolGetEntropy()); }, 0},
      {{"PGPGetYMDFromPGPTime"},
       [] {
         // Starting at 7 shows whether the binding writes zeros itself. The three 16-bit values
         // are packed side by side, so the word is 0 only if all three were zeroed; one left
         // alone, say the month, would give 7 << 16.
         std::uint16_t year = 7;
         std::uint16_t month = 7;
         std::uint16_t day = 7;
         PGP_SDK::PGPGetYMDFromPGPTime(86400, &year, &month, &day);
         return Word(year) | Word(month) << 16 | Word(day) << 32;
       },
       0},
      {{"PGPGetKeyEntropyNeeded"}, [] { return Word(PGP_SDK::PGPGetKeyEntropyNeeded(kContext, {kOneList})); },
       4294955796u},
  };
  // The lambda copies the case, because the vector this loop runs over is a temporary that is gone
  // before the tests run.
  for (const SingleListCase& single : SingleListCases()) {
    cases.push_back({{single.name}, [single] { return Word(single.call(kOneList)); }, code});
  }
  // A present entry would reach the fake and return its result, so such cases are dropped.
  std::erase_if(cases, [](const MissingCase& c) { return !Absent(c.name); });
  return cases;
}

// Loads what the scenario has; the fake's control when there is a library.
class WithWhateverLoads : public ::testing::Test {
 protected:
  // The result of the load is not checked, since finding no library is a valid outcome here.
  // Loading comes first because LoadedFake() asks the binding for its current library.
  void SetUp() override {
    PGP_SDK::LoadSdkLibrary();
    fake_ = LoadedFake();
    if (fake_ != nullptr) fake_->Reset();
  }

  // Null when the scenario has no library, so tests must check it before use.
  const FakeSdk::Control* fake_ = nullptr;
};

class MissingEntries : public WithWhateverLoads, public ::testing::WithParamInterface<MissingCase> {};

// The empty log also rules out side calls, such as fetching the closing list from PGPOLastOption
// before noticing that the operation's own entry is missing. Without a library there is no log,
// and the result alone is checked.
TEST_P(MissingEntries, GiveTheMissingResultAndCallNothingElse) {
  EXPECT_EQ(GetParam().call(), GetParam().expected);
  if (fake_ != nullptr) {
    EXPECT_EQ(FakeSdk::CallNames(*fake_), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Each, MissingEntries, ::testing::ValuesIn(MissingCases()), CaseName{});

// Without PGPGetErrorString every code of the SDK's range fails to be described;
// codes outside it need no SDK.
struct UndescribableCase : NamedCase {
  SdkError code;
  // True if the text must arrive as the message of a PGP_SDK::Exception, false if it must be
  // returned.
  bool throws;
  std::string expected;
};

// The codes sit on both ends of the range and just below it: -11500 and -10500 throw, -11501 does
// not. In the thrown text the first number is the failure of the lookup, the second the code that
// was asked about.
std::vector<UndescribableCase> UndescribableCases() {
  // With the entry present there is nothing to test, and the suite ends up without cases.
  if (!Absent("PGPGetErrorString")) return {};
  return {
      {{"FirstInRange"}, -11500, true, "Error -11500 getting PGP error message -11500"},
      {{"InsideRange"}, -11000, true, "Error -11500 getting PGP error message -11000"},
      {{"LastInRange"}, -10500, true, "Error -11500 getting PGP error message -10500"},
      {{"BelowRange"}, -11501, false, "Undescribed PGP Error -11501"},
      {{"Positive"}, 5, false, "Undescribed PGP Error 5"},
  };
}

class ErrorTextWithoutSdk : public WithWhateverLoads, public ::testing::WithParamInterface<UndescribableCase> {};

TEST_P(ErrorTextWithoutSdk, ThrowsForCodesOfTheSdksRange) {
  const UndescribableCase& c = GetParam();
  if (c.throws) {
    try {
      PGP_SDK::GetSdkErrorText(c.code);
      // Reached only if the call returned. This records a failure without throwing, so the handler
      // below does not swallow it.
      ADD_FAILURE() << "no exception";
    } catch (const PGP_SDK::Exception& error) {
      EXPECT_EQ(error.Message(), c.expected);
    }
  } else {
    EXPECT_EQ(PGP_SDK::GetSdkErrorText(c.code), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, ErrorTextWithoutSdk, ::testing::ValuesIn(UndescribableCases()), CaseName{});
// GoogleTest reports a parameterized suite with no cases as a failure; this permits it for
// scenarios whose library has PGPGetErrorString.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ErrorTextWithoutSdk);

}  // namespace
}  // namespace SdkTest
