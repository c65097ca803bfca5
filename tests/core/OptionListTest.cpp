// Making, combining and freeing option lists, the closing list, and the bound
// on a variadic argument list whose end marker is missing.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/OptionListArgs.h"
#include "tests/support/engine/EngineTest.h"
#include "tests/support/engine/TestObjects.h"
#include "tests/support/engine/VariadicCall.h"

namespace {

using SdkAbi::ContextRef;
using SdkAbi::KeyObjRef;
using SdkAbi::OptionListEnd;
using SdkAbi::OptionListRef;
using SdkAbi::SdkError;
using TarnwickEngine::kPGPError_BadParams;

// Tests the life of an option list: made by a constructor or built from others, extended, passed
// on and freed. Lists carry numbered marks, so the contents and order of a result can be compared
// with a plain sequence of numbers. Two rules run through all the tests: a list from a constructor
// is used up by the call it is given to, and a built list stays valid until its maker frees it.
// Build and Append make calls whose number of lists is known only at run time, which the last test
// needs to probe the argument limit.
class OptionListTest : public EngineTest {
 protected:
  // A variadic call written out in the source has a fixed number of arguments, so a vector of
  // lists has to go through CallVariadic. The flag is false for entries that return a number;
  // those that return a list are called with true further down.
  SdkError Build(OptionListRef* out, const OptionLists& lists, Closing closing = Closing::WithEndMarker) {
    return static_cast<SdkError>(
        CallVariadic(EntryAddress(sdk().PGPBuildOptionList), false, {context(), out}, lists, closing));
  }
  // The target fills the one fixed place before the lists, and no context is passed.
  SdkError Append(OptionListRef target, const OptionLists& lists, Closing closing = Closing::WithEndMarker) {
    return static_cast<SdkError>(CallVariadic(EntryAddress(sdk().PGPAppendOptionList), false, {target}, lists, closing));
  }
  // The marks run from 0 to count - 1 in argument order, the same values that Sequence(count)
  // yields: 0, 1, 2 for a count of 3.
  OptionLists MarkedLists(std::uint32_t count) {
    OptionLists lists;
    for (std::uint32_t mark = 0; mark < count; ++mark) lists.push_back(Marked(mark));
    return lists;
  }
  static std::vector<std::uint32_t> Sequence(std::uint32_t count) {
    std::vector<std::uint32_t> marks(count);
    std::iota(marks.begin(), marks.end(), 0u);
    return marks;
  }
};
ENGINE_TEST_ON_BOTH_LIBRARIES(OptionListTest);

TEST_P(OptionListTest, NewListIsEmptyAndNeedsContextAndOutAddress) {
  OptionListRef list = nullptr;
  ASSERT_EQ(sdk().PGPNewOptionList(context(), &list), 0);
  Keep(list);
  EXPECT_TRUE(OptionsOf(list).empty());
  // The context is valid here, so only the missing out address can be the reason for the refusal.
  EXPECT_EQ(sdk().PGPNewOptionList(context(), nullptr), kPGPError_BadParams);
}

// The result holds copies: it outlives the lists it was built from.
TEST_P(OptionListTest, BuildCopiesTheOptionsOfAllListsInOrder) {
  // Zero leaves nothing but the end marker after the fixed arguments. With a hundred lists most of
  // the arguments travel on the stack under the common calling conventions.
  for (std::uint32_t count : {0u, 1u, 6u, 100u}) {
    const OptionLists sources = MarkedLists(count);
    OptionListRef built = nullptr;
    ASSERT_EQ(Build(&built, sources), 0) << count;
    Keep(built);
    // The constructors' lists belong to the call they were given to.
    for (OptionListRef source : sources) EXPECT_EQ(Inspect(source), nullptr) << count;
    EXPECT_EQ(Marks(OptionsOf(built)), Sequence(count)) << count;
  }
}

// A constructor's list belongs to the call it is given to, which consumes it
// whether it succeeds or fails; built lists stay their maker's to free.
TEST_P(OptionListTest, ConstructorListsGoWithTheCallTheyArePassedTo) {
  OptionListRef built = nullptr;
  const OptionListRef given = sdk().PGPOArmorOutput(context(), 1);
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &built, given, OptionListEnd()), 0);
  Keep(built);
  EXPECT_EQ(Inspect(given), nullptr);

  const OptionListRef refused = sdk().PGPOArmorOutput(context(), 1);
  OptionListRef none = nullptr;
  // The null comes after the good list, so the call must still consume refused although it fails
  // on a later argument.
  EXPECT_EQ(sdk().PGPBuildOptionList(context(), &none, refused, nullptr, OptionListEnd()), kPGPError_BadParams);
  EXPECT_EQ(Inspect(refused), nullptr) << "consumed by the failing call too";
  const OptionListRef noOutAddress = sdk().PGPOArmorOutput(context(), 1);
  // Even when the call cannot deliver a result at all, the lists it was given are consumed. The
  // caller therefore never has to free a constructor's list after passing it on.
  EXPECT_EQ(sdk().PGPBuildOptionList(context(), nullptr, noOutAddress, OptionListEnd()), kPGPError_BadParams);
  EXPECT_EQ(Inspect(noOutAddress), nullptr);
  const OptionListRef noTarget = sdk().PGPOArmorOutput(context(), 1);
  EXPECT_EQ(sdk().PGPAppendOptionList(nullptr, noTarget, OptionListEnd()), kPGPError_BadParams);
  EXPECT_EQ(Inspect(noTarget), nullptr);

  const OptionListRef appended = sdk().PGPOCompression(context(), 1);
  EXPECT_EQ(sdk().PGPAppendOptionList(built, appended, OptionListEnd()), 0);
  EXPECT_EQ(Inspect(appended), nullptr);

  OptionListRef again = nullptr;
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &again, built, OptionListEnd()), 0);
  Keep(again);
  // The kept handle must stay valid as well, since built is still due to be freed at the end of
  // the test.
  EXPECT_NE(Inspect(built), nullptr) << "a built list persists when passed";
}

TEST_P(OptionListTest, BuildFromBuiltListsKeepsTheOrder) {
  OptionListRef firstTwo = nullptr;
  OptionListRef all = nullptr;
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &firstTwo, Marked(0), Marked(1), OptionListEnd()), 0);
  Keep(firstTwo);
  // The same built list is named twice and copied at each place, giving 0, 1, then 2, then 0, 1
  // again.
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &all, firstTwo, Marked(2), firstTwo, OptionListEnd()), 0);
  Keep(all);
  EXPECT_EQ(Marks(OptionsOf(all)), (std::vector<std::uint32_t>{0, 1, 2, 0, 1}));
}

TEST_P(OptionListTest, AppendAddsToTheEndInOrder) {
  OptionListRef target = nullptr;
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &target, Marked(0), OptionListEnd()), 0);
  Keep(target);
  // Appending nothing is a success and must leave the single mark 0 as it is.
  EXPECT_EQ(Append(target, {}), 0);
  EXPECT_EQ(sdk().PGPAppendOptionList(target, Marked(1), Marked(2), OptionListEnd()), 0);
  // Here the target is also the source. What to add must be settled before the list grows, so that
  // 0, 1, 2 is added exactly once and the result has six marks.
  EXPECT_EQ(sdk().PGPAppendOptionList(target, target, OptionListEnd()), 0);
  EXPECT_EQ(Marks(OptionsOf(target)), (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2}));
}

// Each of these, anywhere among the lists given, fails the whole call: no
// list is made and the list appended to stays as it was.
TEST_P(OptionListTest, ElementsThatAreNoOptionListAreRefused) {
  const OptionListRef freed = sdk().PGPOArmorOutput(context(), 1);
  ASSERT_EQ(sdk().PGPFreeOptionList(freed), 0);
  int onTheStack = 0;
  const RegisteredStandIn keySet(TarnwickEngine::ObjectKind::KeySet);

  const struct {
    const char* what;
    OptionListRef element;
  } kCases[] = {
      {"null", nullptr},
      {"freed list", freed},
      {"forged address", reinterpret_cast<OptionListRef>(&onTheStack)},
      {"context", reinterpret_cast<OptionListRef>(context())},
      {"key set", keySet.As<OptionListRef>()},
      {"closing list", sdk().PGPOLastOption(context())},
  };
  const OptionListRef target = Marked(7);
  for (const auto& c : kCases) {
    // The bad element is tried alone and then between two good lists, so that it is also met after
    // a valid list has already been read.
    for (const OptionLists& lists : {OptionLists{c.element}, OptionLists{Marked(1), c.element, Marked(2)}}) {
      // Starts as a live handle, so the null expected below shows that the failed build cleared
      // it.
      OptionListRef built = target;
      EXPECT_EQ(Build(&built, lists), kPGPError_BadParams) << c.what;
      EXPECT_EQ(built, nullptr) << c.what;
      EXPECT_EQ(Append(target, lists), kPGPError_BadParams) << c.what;
      // The same bad handle is now used as the list to extend, with a good list to add.
      EXPECT_EQ(Append(c.element, {Marked(3)}), kPGPError_BadParams) << c.what;
    }
  }
  // A partly completed append would show here as further marks after the 7.
  EXPECT_EQ(Marks(OptionsOf(target)), std::vector<std::uint32_t>{7});
}

TEST_P(OptionListTest, BuildNeedsContextAndOutAddress) {
  OptionListRef built = Marked(0);
  EXPECT_EQ(sdk().PGPBuildOptionList(nullptr, &built, Marked(1), OptionListEnd()), kPGPError_BadParams);
  EXPECT_EQ(built, nullptr);
  EXPECT_EQ(sdk().PGPBuildOptionList(context(), nullptr, Marked(1), OptionListEnd()), kPGPError_BadParams);
}

TEST_P(OptionListTest, AListIsFreedOnceAndFreeingTakesOnlyLists) {
  const OptionListRef list = sdk().PGPOArmorOutput(context(), 1);
  // The wrong handles are tried while the list is still live, and its own first free must succeed
  // after them.
  EXPECT_EQ(sdk().PGPFreeOptionList(reinterpret_cast<OptionListRef>(context())), kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPFreeOptionList(nullptr), kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPFreeOptionList(list), 0);
  EXPECT_EQ(sdk().PGPFreeOptionList(list), kPGPError_BadParams);
  EXPECT_NE(sdk().PGPOLastOption(context()), nullptr) << "the context survived being passed as a list";
}

// One closing list per context, owned by it: the same handle at every call,
// not freed by the caller, not extended, gone with its context.
TEST_P(OptionListTest, TheClosingListBelongsToItsContext) {
  const OptionListRef closing = sdk().PGPOLastOption(context());
  ASSERT_NE(closing, nullptr);
  EXPECT_EQ(sdk().PGPOLastOption(context()), closing);
  ASSERT_NE(Inspect(closing), nullptr);
  EXPECT_TRUE(Inspect(closing)->IsClosing());

  // Freeing the closing list reports success but does nothing, so the handle stays valid and the
  // context keeps returning it.
  EXPECT_EQ(sdk().PGPFreeOptionList(closing), 0);
  EXPECT_EQ(sdk().PGPOLastOption(context()), closing);
  ASSERT_NE(Inspect(closing), nullptr) << "freeing the closing list freed it";
  EXPECT_EQ(sdk().PGPAppendOptionList(closing, Marked(1), OptionListEnd()), kPGPError_BadParams);
  EXPECT_TRUE(OptionsOf(closing).empty());

  ContextRef other = nullptr;
  ASSERT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, &other), 0);
  const OptionListRef otherClosing = sdk().PGPOLastOption(other);
  EXPECT_NE(otherClosing, closing);
  ASSERT_EQ(sdk().PGPFreeContext(other), 0);
  // The handle was never freed by itself; freeing its context was enough to end it.
  EXPECT_EQ(Inspect(otherClosing), nullptr);
}

// Every variadic entry reads at most kMaxOptionListArguments lists: it takes
// that many, and fails cleanly when the argument after them is no end marker.
TEST_P(OptionListTest, ArgumentListsAreBoundedWhenTheEndMarkerIsMissing) {
  const RegisteredStandIn key(TarnwickEngine::ObjectKind::Key);
  // Built lists persist, so the same ones can be given to every call.
  OptionListRef target = nullptr;
  // Successful calls to the append entry make this list longer. That does no harm, because the
  // checks look only at whether each call succeeds.
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &target, Marked(0), OptionListEnd()), 0);
  Keep(target);

  // The entries report success in different ways, by a code, a handle or a number. Each function
  // reduces that to one boolean, so a single loop can test them all.
  struct Variadic {
    const char* name;
    std::function<bool(const OptionLists&, Closing)> succeeds;
  };
  const Variadic kEntries[] = {
      {"PGPBuildOptionList",
       [&](const OptionLists& lists, Closing closing) {
         OptionListRef built = nullptr;
         const SdkError result = Build(&built, lists, closing);
         Keep(built);
         // Both signs are required: a zero code without a list would not count as success.
         return result == 0 && built != nullptr;
       }},
      {"PGPAppendOptionList",
       [&](const OptionLists& lists, Closing closing) { return Append(target, lists, closing) == 0; }},
      {"PGPOSignWithKey",
       [&](const OptionLists& lists, Closing closing) {
         return Keep(reinterpret_cast<OptionListRef>(CallVariadic(EntryAddress(sdk().PGPOSignWithKey), true,
                                                                  {context(), key.As<KeyObjRef>()}, lists,
                                                                  closing))) != nullptr;
       }},
      {"PGPODetachedSig",
       [&](const OptionLists& lists, Closing closing) {
         return Keep(reinterpret_cast<OptionListRef>(
                    CallVariadic(EntryAddress(sdk().PGPODetachedSig), true, {context()}, lists, closing))) != nullptr;
       }},
      {"PGPGetKeyEntropyNeeded",
       [&](const OptionLists& lists, Closing closing) {
         const auto needed = static_cast<std::int32_t>(
             CallVariadic(EntryAddress(sdk().PGPGetKeyEntropyNeeded), false, {context()}, lists, closing));
         // A result below zero is an error code, and the only one accepted here is the code for
         // bad parameters. Any other negative value fails the test, whichever outcome the loop
         // expects.
         EXPECT_TRUE(needed >= 0 || needed == kPGPError_BadParams);
         return needed >= 0;
       }},
  };

  OptionListRef option = nullptr;
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &option, Marked(1), OptionListEnd()), 0);
  Keep(option);
  // The vector repeats one handle, which works only because a built list survives being passed. A
  // constructor's list would be used up by the first call.
  const OptionLists mostAllowed(TarnwickEngine::kMaxOptionListArguments, option);
  const OptionLists oneTooMany(TarnwickEngine::kMaxOptionListArguments + 1, option);
  for (const auto& entry : kEntries) {
    // If the limit were 3, this would pass three lists with the end marker in the fourth place,
    // the last arrangement that still succeeds.
    EXPECT_TRUE(entry.succeeds(mostAllowed, Closing::WithEndMarker)) << entry.name;
    EXPECT_FALSE(entry.succeeds(oneTooMany, Closing::WithoutEndMarker)) << entry.name;
    // The end marker is present but one place too late, after four lists if the limit were 3. The
    // call must fail just as it does without a marker, since it may not read that far.
    EXPECT_FALSE(entry.succeeds(oneTooMany, Closing::WithEndMarker)) << entry.name;
  }
}

}  // namespace
