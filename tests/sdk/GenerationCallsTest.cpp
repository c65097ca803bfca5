// Operations whose entry name, argument order or extra arguments depend on the
// SDK generation. Each case says what the SDK must receive in either
// generation; the scenario program decides which generation is in force.
#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

// Arguments are compared as words, so handles, numbers and addresses fit in one list, in the order
// the SDK gets them.
struct Expected {
  const char* entry;
  Words args;
};

// A case carries both forms, but a run compares only the one that kExpectedKeySetApi selects.
struct GenerationCase : NamedCase {
  std::function<SdkError()> call;
  Expected keySet;
  Expected keyDB;
};

std::vector<GenerationCase> GenerationCases() {
  // A constant reference to the global: the cases use it without capturing it.
  constexpr Outs& o = g_outs;
  // Captured by value below, because the lambdas run long after this function has returned and its
  // locals are gone.
  const std::vector<OptionListRef> twoLists = MakeLists(2);
  // The keyDB form often differs in more than the entry's name. Buffer operations put the buffer
  // before its size: 401, 64, buffer becomes 401, buffer, 64. The user ID string goes through the
  // same entry as key properties, with 80 turned into 1200. PGPOrderKeySet gains a 0 before the
  // output address, and the iterator call gains a 4. PGPSetPrimaryUserID passes its lists on only
  // in the keyDB form, closed by kEnd, which is there even with no lists; the keySet form drops
  // them. PGPCheckKeyRingSigs gets two extra zeros in both.
  return {
      {{"NewSingletonKeySet"},
       [] { return PGP_SDK::PGPNewSingletonKeySet(kKey, &o.set); },
       {"PGPNewSingletonKeySet", {Word(kKey), Word(&o.set)}},
       {"PGPNewOneKeySet", {Word(kKey), Word(&o.set)}}},
      {{"GetKeyBoolean"},
       [] { return PGP_SDK::PGPGetKeyBoolean(kKey, 60, &o.boolean); },
       {"PGPGetKeyBoolean", {Word(kKey), 60, Word(&o.boolean)}},
       {"PGPGetKeyDBObjBooleanProperty", {Word(kKey), 60, Word(&o.boolean)}}},
      {{"GetKeyNumber"},
       [] { return PGP_SDK::PGPGetKeyNumber(kKey, 20, &o.number); },
       {"PGPGetKeyNumber", {Word(kKey), 20, Word(&o.number)}},
       {"PGPGetKeyDBObjNumericProperty", {Word(kKey), 20, Word(&o.number)}}},
      {{"GetKeyTime"},
       [] { return PGP_SDK::PGPGetKeyTime(kKey, 41, &o.time); },
       {"PGPGetKeyTime", {Word(kKey), 41, Word(&o.time)}},
       {"PGPGetKeyDBObjTimeProperty", {Word(kKey), 41, Word(&o.time)}}},
      {{"RemoveUserID"},
       [] { return PGP_SDK::PGPRemoveUserID(kUserID); },
       {"PGPRemoveUserID", {Word(kUserID)}},
       {"PGPDeleteKeyDBObj", {Word(kUserID)}}},
      {{"OrderKeySet"},
       [] { return PGP_SDK::PGPOrderKeySet(kKeySet, 2, &o.list); },
       {"PGPOrderKeySet", {Word(kKeySet), 2, Word(&o.list)}},
       {"PGPOrderKeySet", {Word(kKeySet), 2, 0, Word(&o.list)}}},
      {{"KeyIterNextUserID"},
       [] { return PGP_SDK::PGPKeyIterNextUserID(kIter, &o.object); },
       {"PGPKeyIterNextUserID", {Word(kIter), Word(&o.object)}},
       {"PGPKeyIterNextKeyDBObj", {Word(kIter), 4, Word(&o.object)}}},
      {{"GetKeyPropertyBuffer"},
       [] { return PGP_SDK::PGPGetKeyPropertyBuffer(kKey, 401, 64, o.buffer, &o.length); },
       {"PGPGetKeyPropertyBuffer", {Word(kKey), 401, 64, Word(o.buffer), Word(&o.length)}},
       {"PGPGetKeyDBObjDataProperty", {Word(kKey), 401, Word(o.buffer), 64, Word(&o.length)}}},
      {{"GetUserIDStringBuffer"},
       [] { return PGP_SDK::PGPGetUserIDStringBuffer(kUserID, 80, 256, o.buffer, &o.length); },
       {"PGPGetUserIDStringBuffer", {Word(kUserID), 80, 256, Word(o.buffer), Word(&o.length)}},
       {"PGPGetKeyDBObjDataProperty", {Word(kUserID), 1200, Word(o.buffer), 256, Word(&o.length)}}},
      {{"GetPrimaryUserIDNameBuffer"},
       [] { return PGP_SDK::PGPGetPrimaryUserIDNameBuffer(kKey, 256, o.buffer, &o.length); },
       {"PGPGetPrimaryUserIDNameBuffer", {Word(kKey), 256, Word(o.buffer), Word(&o.length)}},
       {"PGPGetPrimaryUserIDName", {Word(kKey), Word(o.buffer), 256, Word(&o.length)}}},
      {{"SetPrimaryUserIDWithLists"},
       [twoLists] { return PGP_SDK::PGPSetPrimaryUserID(kUserID, twoLists); },
       {"PGPSetPrimaryUserID", {Word(kUserID)}},
       {"PGPSetPrimaryUserID", Concat(Concat({Word(kUserID)}, WordsOf(twoLists)), {kEnd})}},
      {{"SetPrimaryUserIDWithoutLists"},
       [] { return PGP_SDK::PGPSetPrimaryUserID(kUserID, {}); },
       {"PGPSetPrimaryUserID", {Word(kUserID)}},
       {"PGPSetPrimaryUserID", {Word(kUserID), kEnd}}},
      {{"CheckKeyRingSigs"},
       [] { return PGP_SDK::PGPCheckKeyRingSigs(kKeySet, kKeyDB, 1); },
       {"PGPCheckKeyRingSigs", {Word(kKeySet), Word(kKeyDB), 1, 0, 0}},
       {"PGPCheckKeyRingSigs", {Word(kKeySet), Word(kKeyDB), 1, 0, 0}}},
  };
}

class GenerationCalls : public WithFake, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(GenerationCalls, ReachTheEntryOfTheGenerationInForce) {
  const GenerationCase& c = GetParam();
  const Expected& expected = kExpectedKeySetApi ? c.keySet : c.keyDB;
  // The result is set for the expected entry alone, so getting -11401 back shows both that this
  // entry was reached and that its code came through unchanged.
  Fake().SetResult(expected.entry, -11401);
  EXPECT_EQ(c.call(), -11401);
  const std::vector<Call> calls = Calls();
  // Exactly one call: an operation that tried the other generation's entry as well would fail
  // here. It also guards the reads of calls[0] below.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, expected.entry);
  // Output addresses are part of the comparison, so the caller's own variables must be handed to
  // the SDK, not temporaries copied afterwards.
  EXPECT_EQ(calls[0].args, expected.args);
}

// ValuesIn copies the cases, so the vector returned by GenerationCases need not outlive this
// statement.
INSTANTIATE_TEST_SUITE_P(Each, GenerationCalls, ::testing::ValuesIn(GenerationCases()), CaseName{});

}  // namespace
}  // namespace SdkTest
