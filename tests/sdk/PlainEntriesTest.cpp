// Fixed-argument operations pass their arguments and the SDK's result through
// unchanged, for every kind of value that crosses: signed and unsigned 32-bit
// numbers, one-byte booleans, handles returned, and no result at all.
#include <optional>

#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

struct PlainCase : NamedCase {
  std::function<std::uint64_t()> call;  // the result as a word
  Words args;
  std::optional<std::int64_t> configured;  // none: the fake's default (a fresh handle for handle results)
};

std::vector<PlainCase> PlainCases() {
  // A constant reference to the global: the cases use it without capturing it.
  constexpr Outs& o = g_outs;
  static const char data[] = "data";
  return {
      {{"PGPNewContext"}, [] { return Word(PGP_SDK::PGPNewContext(0x01000000, &o.context)); },
       {0x01000000, Word(&o.context)}, -11460},
      {{"PGPKeyIterNextKeyDBObj"}, [] { return Word(PGP_SDK::PGPKeyIterNextKeyDBObj(kIter, 2, &o.object)); },
       {Word(kIter), 2, Word(&o.object)}, -11408},
      {{"PGPGetSubKeyNumber"}, [] { return Word(PGP_SDK::PGPGetSubKeyNumber(kKey, -1, &o.number)); },
       {Word(kKey), Word(-1), Word(&o.number)}, 0},
      {{"PGPGlobalRandomPoolAddKeystroke"}, [] { return Word(PGP_SDK::PGPGlobalRandomPoolAddKeystroke(-5)); },
       {Word(-5)}, -3},
      {{"PGPGlobalRandomPoolMouseMoved"}, [] { return Word(PGP_SDK::PGPGlobalRandomPoolMouseMoved()); }, {}, 9},
      {{"PGPGlobalRandomPoolGetEntropy"}, [] { return Word(PGP_SDK::PGPGlobalRandomPoolGetEntropy()); }, {},
       4000000000},
      {{"PGPOArmorOutput"}, [] { return Word(PGP_SDK::PGPOArmorOutput(kContext, 1)); }, {Word(kContext), 1}, {}},
      {{"PGPOInputBuffer"}, [] { return Word(PGP_SDK::PGPOInputBuffer(kContext, data, 4)); },
       {Word(kContext), Word(data), 4}, {}},
      {{"PGPOExpiration"}, [] { return Word(PGP_SDK::PGPOExpiration(kContext, 0xFFFFFFFFu)); },
       {Word(kContext), 0xFFFFFFFFu}, {}},
      {{"PGPPeekKeySetKeyDB"}, [] { return Word(PGP_SDK::PGPPeekKeySetKeyDB(kKeySet)); }, {Word(kKeySet)}, {}},
      {{"PGPPeekKeyDBRootKeySet"}, [] { return Word(PGP_SDK::PGPPeekKeyDBRootKeySet(kKeyDB)); }, {Word(kKeyDB)}, {}},
  };
}

class PlainEntries : public WithFake, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainEntries, PassArgumentsAndResultUnchanged) {
  const PlainCase& c = GetParam();
  if (c.configured) Fake().SetResult(c.name, *c.configured);
  const std::uint64_t result = c.call();
  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, c.name);
  EXPECT_EQ(calls[0].args, c.args);
  EXPECT_EQ(result, calls[0].result);
  if (c.configured) {
    EXPECT_EQ(calls[0].SignedResult(), *c.configured);
  } else {
    EXPECT_NE(result, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, PlainEntries, ::testing::ValuesIn(PlainCases()), CaseName{});

using DateConversion = WithFake;

TEST_F(DateConversion, LeavesTheOutputsToTheSdkWhenTheEntryIsThere) {
  std::uint16_t year = 7;
  std::uint16_t month = 7;
  std::uint16_t day = 7;
  PGP_SDK::PGPGetYMDFromPGPTime(86400, &year, &month, &day);
  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "PGPGetYMDFromPGPTime");
  EXPECT_EQ(calls[0].args, (Words{86400, Word(&year), Word(&month), Word(&day)}));
  // The fake writes nothing, so the binding wrote nothing either.
  EXPECT_EQ(year + month + day, 21);
}

}  // namespace
}  // namespace SdkTest
