// Calls that take option lists: open-array calls pass their fixed arguments,
// every list in order and OptionListEnd; single-list calls close with the list
// PGPOLastOption gives.
#include <tuple>

#include "tests/sdk/SingleListCases.h"

namespace SdkTest {
namespace {

// Selects which result the fake is told to give and how the returned word is checked.
enum class ResultKind { kCode, kCount, kHandle };

struct OpenArrayCase : NamedCase {
  std::function<std::uint64_t(const std::vector<OptionListRef>& lists)> call;  // the result as a word
  // The words the SDK must receive before the lists, which can be fewer than the binding's own
  // parameters.
  Words fixed;
  ResultKind result;
};

// Each case takes the lists as its parameter, so the same table serves every list count.
std::vector<OpenArrayCase> OpenArrayCases() {
  // A constant reference to the global: the cases use it without capturing it.
  constexpr Outs& o = g_outs;
  using L = const std::vector<OptionListRef>&;
  return {
      {{"PGPEncode"}, [](L l) { return Word(PGP_SDK::PGPEncode(kContext, l)); }, {Word(kContext)}, ResultKind::kCode},
      {{"PGPDecode"}, [](L l) { return Word(PGP_SDK::PGPDecode(kContext, l)); }, {Word(kContext)}, ResultKind::kCode},
      {{"PGPGetKeyEntropyNeeded"},
       [](L l) { return Word(PGP_SDK::PGPGetKeyEntropyNeeded(kContext, l)); },
       {Word(kContext)},
       ResultKind::kCount},
      {{"PGPExportKeySet"}, [](L l) { return Word(PGP_SDK::PGPExportKeySet(kKeySet, l)); }, {Word(kKeySet)},
       ResultKind::kCode},
      {{"PGPImportKeySet"},
       [](L l) { return Word(PGP_SDK::PGPImportKeySet(kContext, &o.set, l)); },
       {Word(kContext), Word(&o.set)},
       ResultKind::kCode},
      {{"PGPAddUserID"},
       [](L l) { return Word(PGP_SDK::PGPAddUserID(kKey, kUserIDText, l)); },
       {Word(kKey), Word(kUserIDText)},
       ResultKind::kCode},
      // The context is taken but not passed on.
      {{"PGPAppendOptionList"},
       [](L l) { return Word(PGP_SDK::PGPAppendOptionList(kContext, kListToExtend, l)); },
       {Word(kListToExtend)},
       ResultKind::kCode},
      {{"PGPBuildOptionList"},
       [](L l) { return Word(PGP_SDK::PGPBuildOptionList(kContext, &o.optionList, l)); },
       {Word(kContext), Word(&o.optionList)},
       ResultKind::kCode},
      {{"PGPOSignWithKey"}, [](L l) { return Word(PGP_SDK::PGPOSignWithKey(kContext, kKey, l)); },
       {Word(kContext), Word(kKey)}, ResultKind::kHandle},
      {{"PGPODetachedSig"}, [](L l) { return Word(PGP_SDK::PGPODetachedSig(kContext, l)); }, {Word(kContext)},
       ResultKind::kHandle},
  };
}

// Pairs a case with the number of lists to pass.
class OpenArrayCalls : public WithFake,
                       public ::testing::WithParamInterface<std::tuple<OpenArrayCase, std::size_t>> {};

// Sets a telling result where the kind needs one, makes the call, then compares the fake's single
// log entry with the fixed words, the lists and the end marker.
TEST_P(OpenArrayCalls, PassFixedArgumentsEveryListAndTheEndMarker) {
  const auto& [c, count] = GetParam();
  const std::vector<OptionListRef> lists = MakeLists(count);
  // Results that survive the call only if passed back unchanged: negative
  // codes, counts above the int32 range, the handle the SDK returned.
  if (c.result == ResultKind::kCode) Fake().SetResult(c.name, -11402);
  // Above the int32 maximum of 2147483647: read as a signed 32-bit number it would turn into
  // -294967296, and the comparison below would fail.
  if (c.result == ResultKind::kCount) Fake().SetResult(c.name, 4000000000);

  const std::uint64_t result = c.call(lists);

  const std::vector<Call> calls = Calls();
  // An assertion that stops the test, because the lines below index the first call.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, c.name);
  // For PGPAddUserID with one list this is the key, the text, 0x5000 and kEnd. With no lists the
  // end marker follows the fixed words directly.
  EXPECT_EQ(calls[0].args, Concat(Concat(c.fixed, WordsOf(lists)), {kEnd}));
  switch (c.result) {
    case ResultKind::kCode:
      EXPECT_EQ(result, Word(-11402));
      break;
    case ResultKind::kCount:
      EXPECT_EQ(result, 4000000000u);
      break;
    case ResultKind::kHandle:
      // Without this check, a null from both the fake and the binding would pass as equal.
      EXPECT_NE(result, 0u);
      EXPECT_EQ(result, calls[0].result);
      break;
  }
}

// Ten operations with four list counts make 40 tests. The count 0 covers an empty array, and 100 a
// long one.
INSTANTIATE_TEST_SUITE_P(Each, OpenArrayCalls,
                         ::testing::Combine(::testing::ValuesIn(OpenArrayCases()),
                                            ::testing::Values(std::size_t{0}, 1, 6, 100)),
                         [](const auto& info) {
                           // The count is part of the name because test names within a suite must
                           // be unique: PGPEncode_0Lists, PGPEncode_1Lists and so on.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "Lists";
                         });

using OptionListCalls = WithFake;

// A null in the middle must not end the array; only the end marker does, so the third list still
// has to arrive.
TEST_F(OptionListCalls, NullElementsArePassedUnchanged) {
  const auto first = MakeHandle<OptionListRef>(0x5000);
  const auto third = MakeHandle<OptionListRef>(0x5020);
  EXPECT_EQ(PGP_SDK::PGPEncode(kContext, {first, nullptr, third}), 0);
  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The outer parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(calls[0].args, (Words{Word(kContext), 0x5000, 0, 0x5020, kEnd}));
}

// Compares the caller's variable with the output the fake logged, so a value left at 0xBAD0 would
// be noticed.
TEST_F(OptionListCalls, BuildOptionListGivesTheSdksNewList) {
  auto built = MakeHandle<OptionListRef>(0xBAD0);
  EXPECT_EQ(PGP_SDK::PGPBuildOptionList(kContext, &built, {kOneList}), 0);
  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].outputs, Words{Word(built)});
}

TEST_F(OptionListCalls, BuildOptionListNullsItsOutListWhenTheSdkWritesNone) {
  // The fake leaves the out list alone on failure: what remains is the binding's null.
  Fake().SetResult("PGPBuildOptionList", -11402);
  // Non-null at the start, so the null checked below must have been written during the call.
  auto built = MakeHandle<OptionListRef>(0xBAD0);
  EXPECT_EQ(PGP_SDK::PGPBuildOptionList(kContext, &built, {kOneList}), -11402);
  EXPECT_EQ(built, nullptr);
}

// ---- Single-list calls -------------------------------------------------------

class SingleListCalls : public WithFake,
                        public ::testing::WithParamInterface<std::tuple<SingleListCase, bool>> {};

// Runs with a null and a non-null closing list, since the binding must pass on whichever it gets
// without treating null as an error.
TEST_P(SingleListCalls, CloseWithTheListPGPOLastOptionGives) {
  const auto& [c, lastOptionIsNull] = GetParam();
  // Left unconfigured, the fake returns a non-null list, which the check of calls[0].result below
  // confirms.
  if (lastOptionIsNull) Fake().SetResult("PGPOLastOption", 0);
  Fake().SetResult(c.name, -11403);

  EXPECT_EQ(c.call(kOneList), -11403);

  const std::vector<Call> calls = Calls();
  // The closing list has to be fetched before the operation that receives it, so the log holds two
  // calls in that order.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "PGPOLastOption");
  EXPECT_EQ(calls[0].args, Words{Word(kContext)});
  EXPECT_EQ(calls[0].result == 0, lastOptionIsNull);
  EXPECT_EQ(calls[1].name, c.name);
  // For PGPImport this is the context, the address of the out key database, 0x1610 and the closing
  // list.
  EXPECT_EQ(calls[1].args, Concat(c.fixed, {Word(kOneList), calls[0].result}));
}

// Four operations, each with and without a null closing list, make eight tests.
INSTANTIATE_TEST_SUITE_P(Each, SingleListCalls,
                         ::testing::Combine(::testing::ValuesIn(SingleListCases()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_NullLastOption" : "_LastOption");
                         });

}  // namespace
}  // namespace SdkTest
