// Checks of the SDK test doubles themselves: what every other SDK test relies on.
// The libraries are loaded by full path and called directly, without the binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "platform/DynamicLibrary.h"
#include "tests/fakes/FakePartialEntries.h"
#include "tests/fakes/FakeSdkAccess.h"

namespace {

using namespace SdkAbi;

// Takes the first column of a table row as a string and drops the others; the comma after it lets
// the rows stand side by side in a braced list. The names below thus come from the ABI tables
// themselves, and a row added there is checked without a change here.
#define NAME_OF_ROW(Name, ...) #Name,
const std::vector<std::string> kCommonNames = {SDK_ABI_COMMON_ENTRIES(NAME_OF_ROW)
                                                   SDK_ABI_COMMON_VARIADIC_ENTRIES(NAME_OF_ROW)};
const std::vector<std::string> kKeySetNames = {SDK_ABI_KEYSET_ENTRIES(NAME_OF_ROW)
                                                   SDK_ABI_KEYSET_VARIADIC_ENTRIES(NAME_OF_ROW)};
const std::vector<std::string> kKeyDBNames = {SDK_ABI_KEYDB_ENTRIES(NAME_OF_ROW)
                                                  SDK_ABI_KEYDB_VARIADIC_ENTRIES(NAME_OF_ROW)};
#undef NAME_OF_ROW

// Joins the parts without a separator, so TARNWICK_SCENARIO_DIR has to end with one: "FakeKeySet"
// becomes the folder followed by FakeKeySet.dll.
Platform::LibraryHandle Load(const std::string& stem) {
  return Platform::LoadLibrary(std::string(TARNWICK_SCENARIO_DIR) + stem + ".dll");
}

// The cast is unchecked: Fn has to be the type of exactly the entry named. The result is null when
// the library does not export the name.
template <typename Fn>
Fn EntryOf(Platform::LibraryHandle library, const char* name) {
  return reinterpret_cast<Fn>(Platform::FindEntry(library, name));
}

// Any number serves as a handle, because the recorder turns handles into words without following
// them.
template <typename Handle>
Handle MakeHandle(std::uintptr_t value) {
  return reinterpret_cast<Handle>(value);
}

// ---- Exports ---------------------------------------------------------------

struct LibraryCase {
  // File name without its ending, and also the suffix of the test's name, so it has to be unique
  // and made of letters, digits or underscores.
  const char* stem;
  const char* generation;
  // Chooses which of the two name lists the library must export and which must stay absent.
  bool keySet;
  // Entries the library must not export; empty for a complete fake.
  std::vector<std::string> lacks;
};

// Found by GoogleTest through the argument's namespace, so that a failure shows the stem and not
// the raw bytes of the struct.
void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.stem; }

// Copies the names into strings, so that a case owns them whatever container the list has.
std::vector<std::string> NamesOf(const auto& list) { return {std::begin(list), std::end(list)}; }

class FakeExports : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(FakeExports, ExportEveryEntryOfTheirGenerationExceptTheHiddenOnes) {
  const LibraryCase& library = GetParam();
  const Platform::LibraryHandle handle = Load(library.stem);
  ASSERT_NE(handle, nullptr);
  const FakeSdk::Control* control = FakeSdk::ControlOf(handle);
  ASSERT_NE(control, nullptr);
  EXPECT_STREQ(control->Generation(), library.generation);

  std::vector<std::string> own = kCommonNames;
  const std::vector<std::string>& generation = library.keySet ? kKeySetNames : kKeyDBNames;
  own.insert(own.end(), generation.begin(), generation.end());
  const std::set<std::string> hidden(library.lacks.begin(), library.lacks.end());
  // The next loop asks only about names in own. A misspelt name in lacks would never come up
  // there, so it has to be caught here.
  for (const std::string& name : library.lacks) {
    EXPECT_NE(std::find(own.begin(), own.end(), name), own.end()) << name << " is no entry of this generation";
  }
  for (const std::string& name : own) {
    // One comparison covers both directions: an entry that should be there but is not, and a
    // hidden one that is still exported.
    const bool exported = Platform::FindEntry(handle, name.c_str()) != nullptr;
    EXPECT_EQ(exported, hidden.count(name) == 0) << name;
  }
  // Names only the other generation has stay absent (PGPOrderKeySet and
  // PGPSetPrimaryUserID belong to both).
  const std::vector<std::string>& other = library.keySet ? kKeyDBNames : kKeySetNames;
  for (const std::string& name : other) {
    // A name that both generations share was already judged by the loop above, hidden or not.
    if (std::find(own.begin(), own.end(), name) != own.end()) continue;
    EXPECT_EQ(Platform::FindEntry(handle, name.c_str()), nullptr) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, FakeExports,
    ::testing::Values(LibraryCase{"FakeKeySet", "key-set", true, {}},
                      LibraryCase{"FakeKeyDB", "key-database", false, {}},
                      LibraryCase{"FakeKeySetPartial", "key-set", true, NamesOf(FakeSdk::kKeySetPartialLacks)},
                      LibraryCase{"FakeKeyDBPartial", "key-database", false, NamesOf(FakeSdk::kKeyDBPartialLacks)}),
    [](const auto& info) { return std::string(info.param.stem); });

// ---- Recording -------------------------------------------------------------

class FakeRecording : public ::testing::Test {
 protected:
  // The log and settings belong to the library and not to the fixture object, so they can outlive
  // a test; Reset keeps one test's calls and results out of the next. A failed ASSERT here also
  // keeps the test body from running with a null control.
  void SetUp() override {
    library_ = Load("FakeKeySet");
    ASSERT_NE(library_, nullptr);
    control_ = FakeSdk::ControlOf(library_);
    ASSERT_NE(control_, nullptr);
    control_->Reset();
  }

  template <typename Fn>
  Fn Entry(const char* name) const {
    const Fn entry = EntryOf<Fn>(library_, name);
    // ASSERT cannot be used in a function that returns a value, so this only names the absent
    // entry; the caller still gets the null pointer.
    EXPECT_NE(entry, nullptr) << name;
    return entry;
  }

  // For tests that make exactly one call. With an empty log it reports the failure and returns a
  // blank Call, since front() needs an element; with several calls it returns the oldest.
  FakeSdk::Call OnlyCall() const {
    const std::vector<FakeSdk::Call> calls = control_->Calls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? FakeSdk::Call{} : calls.front();
  }

  Platform::LibraryHandle library_ = nullptr;
  // Leads to functions inside library_, so it is usable only while that stays loaded; the fixture
  // never unloads it.
  const FakeSdk::Control* control_ = nullptr;
};

TEST_F(FakeRecording, WordsKeepSignedAndUnsignedValues) {
  const auto context = MakeHandle<ContextRef>(0x1230);
  // A negative int32 is widened with its sign, so the word is 0xFFFFFFFFFFFFFFFB and Signed(0)
  // reads -5 again.
  Entry<PGPGlobalRandomPoolAddKeystroke_Fn>("PGPGlobalRandomPoolAddKeystroke")(-5);
  Entry<PGPOArmorOutput_Fn>("PGPOArmorOutput")(context, 1);
  // The largest unsigned value shows zero-extension: with sign-extension the word would be
  // 0xFFFFFFFFFFFFFFFF.
  Entry<PGPOExpiration_Fn>("PGPOExpiration")(context, 0xFFFFFFFFu);
  Entry<PGPOKeyGenParams_Fn>("PGPOKeyGenParams")(context, -17, 2048);

  const std::vector<FakeSdk::Call> calls = control_->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "PGPGlobalRandomPoolAddKeystroke");
  EXPECT_EQ(calls[0].Signed(0), -5);
  EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{0x1230, 1}));
  EXPECT_EQ(calls[2].args, (std::vector<std::uint64_t>{0x1230, 0xFFFFFFFFu}));
  EXPECT_EQ(calls[3].Signed(1), -17);
  EXPECT_EQ(calls[3].Signed(2), 2048);
}

TEST_F(FakeRecording, IntegerResultsAreConfiguredPerNameAndDefaultToZero) {
  const auto addKeystroke = Entry<PGPGlobalRandomPoolAddKeystroke_Fn>("PGPGlobalRandomPoolAddKeystroke");
  const auto getEntropy = Entry<PGPGlobalRandomPoolGetEntropy_Fn>("PGPGlobalRandomPoolGetEntropy");
  const auto freeContext = Entry<PGPFreeContext_Fn>("PGPFreeContext");
  EXPECT_EQ(freeContext(MakeHandle<ContextRef>(0x10)), 0);

  control_->SetResult("PGPFreeContext", -11470);
  // Above 2147483647, the int32 maximum, so it only comes back intact if the entry's result is
  // unsigned all the way; read as int32 it would be -294967296.
  control_->SetResult("PGPGlobalRandomPoolGetEntropy", 4000000000);
  control_->SetResult("PGPGlobalRandomPoolAddKeystroke", -3);
  EXPECT_EQ(freeContext(MakeHandle<ContextRef>(0x10)), -11470);
  EXPECT_EQ(getEntropy(), 4000000000u);
  EXPECT_EQ(addKeystroke(7), -3);

  // Removes the setting of this one name. The log is not touched, so it holds five calls at the
  // end: free, free, entropy, keystroke, free.
  control_->ClearResult("PGPFreeContext");
  EXPECT_EQ(freeContext(MakeHandle<ContextRef>(0x10)), 0);
  const std::vector<FakeSdk::Call> calls = control_->Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[1].SignedResult(), -11470);
  EXPECT_EQ(calls[2].result, 4000000000u);
  EXPECT_EQ(calls[3].SignedResult(), -3);
}

TEST_F(FakeRecording, HandleResultsAreDistinctNonNullAndLogged) {
  const auto context = MakeHandle<ContextRef>(0x1230);
  const auto lastOption = Entry<PGPOLastOption_Fn>("PGPOLastOption");
  const auto peek = Entry<PGPPeekKeySetKeyDB_Fn>("PGPPeekKeySetKeyDB");
  const OptionListRef first = lastOption(context);
  const OptionListRef second = lastOption(context);
  const KeyDBRef db = peek(MakeHandle<KeySetRef>(0x40));
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  // Fresh handles are distinct across entries too, not just within one. Comparing words works for
  // handles of different types.
  EXPECT_NE(FakeSdk::Word(db), FakeSdk::Word(first));
  EXPECT_NE(FakeSdk::Word(db), FakeSdk::Word(second));
  // A fresh handle equal to the marker would end the recording early when passed on as an option
  // list.
  EXPECT_NE(FakeSdk::Word(first), kOptionListEndValue);

  // A configured 0 is not the same as no setting: it gives null, while without a setting the entry
  // would return another fresh handle.
  control_->SetResult("PGPOLastOption", 0);
  EXPECT_EQ(lastOption(context), nullptr);

  const std::vector<FakeSdk::Call> calls = control_->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].result, FakeSdk::Word(first));
  EXPECT_EQ(calls[1].result, FakeSdk::Word(second));
  EXPECT_EQ(calls[2].result, FakeSdk::Word(db));
  EXPECT_EQ(calls[3].result, 0u);
}

TEST_F(FakeRecording, VariadicEntriesRecordUpToAndIncludingTheClosingMarker) {
  const auto context = MakeHandle<ContextRef>(0x1230);
  const auto first = MakeHandle<OptionListRef>(0x2000);
  const auto second = MakeHandle<OptionListRef>(0x2010);
  const auto afterEnd = MakeHandle<OptionListRef>(0x2020);
  // The null in the middle is recorded as 0 and does not end the list; only the marker does.
  // Reading stops there, so 0x2020 must not appear in the five words expected below.
  Entry<PGPEncode_Fn>("PGPEncode")(context, first, nullptr, second, OptionListEnd(), afterEnd);
  KeySetRef outSet = nullptr;
  Entry<PGPImportKeySet_Fn>("PGPImportKeySet")(context, &outSet, OptionListEnd());

  const std::vector<FakeSdk::Call> calls = control_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{0x1230, 0x2000, 0, 0x2010, kOptionListEndValue}));
  // The word is the address of outSet, not the handle written to it; that one goes to the call's
  // outputs.
  EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{0x1230, FakeSdk::Word(&outSet), kOptionListEndValue}));
}

TEST_F(FakeRecording, NewContextWritesDistinctContextsOnlyOnSuccess) {
  const auto newContext = Entry<PGPNewContext_Fn>("PGPNewContext");
  ContextRef first = nullptr;
  ContextRef second = nullptr;
  ASSERT_EQ(newContext(kContextApiVersion, &first), 0);
  ASSERT_EQ(newContext(kContextApiVersion, &second), 0);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);

  control_->SetResult("PGPNewContext", -11460);
  // Starts as a recognisable non-null value, so that even a null written on failure would show.
  auto untouched = MakeHandle<ContextRef>(0x77);
  EXPECT_EQ(newContext(kContextApiVersion, &untouched), -11460);
  EXPECT_EQ(FakeSdk::Word(untouched), 0x77u);

  const std::vector<FakeSdk::Call> calls = control_->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{kContextApiVersion, FakeSdk::Word(&first)}));
  EXPECT_EQ(calls[0].outputs, (std::vector<std::uint64_t>{FakeSdk::Word(first)}));
  EXPECT_EQ(calls[1].outputs, (std::vector<std::uint64_t>{FakeSdk::Word(second)}));
  EXPECT_TRUE(calls[2].outputs.empty());
}

// Covers a variadic entry and a fixed one, since both fill their out-parameter through the same
// helper.
TEST_F(FakeRecording, OptionListsAreWrittenOnlyOnSuccess) {
  const auto context = MakeHandle<ContextRef>(0x1230);
  const auto build = Entry<PGPBuildOptionList_Fn>("PGPBuildOptionList");
  const auto create = Entry<PGPNewOptionList_Fn>("PGPNewOptionList");
  OptionListRef built = nullptr;
  OptionListRef created = nullptr;
  ASSERT_EQ(build(context, &built, OptionListEnd()), 0);
  ASSERT_EQ(create(context, &created), 0);
  EXPECT_NE(built, nullptr);
  EXPECT_NE(created, nullptr);
  EXPECT_NE(built, created);

  control_->SetResult("PGPBuildOptionList", -11470);
  OptionListRef failed = nullptr;
  EXPECT_EQ(build(context, &failed, OptionListEnd()), -11470);
  EXPECT_EQ(failed, nullptr);
}

struct ErrorTextCase {
  const char* name;
  std::string configured;  // empty: the default text
  // Passed to the entry as the buffer's size; must not exceed the 64 bytes the test really
  // provides.
  std::uint32_t size;
  std::string expectedBytes;  // what lands in the buffer, NUL included when one is written
};

void PrintTo(const ErrorTextCase& c, std::ostream* out) { *out << c.name; }

// Takes SetUp and the helpers from FakeRecording. That already derives from testing::Test, so only
// the parameter interface is added; TestWithParam would bring in a second Test base.
class FakeErrorText : public FakeRecording, public ::testing::WithParamInterface<ErrorTextCase> {};

TEST_P(FakeErrorText, WritesAtMostTheSizeGiven) {
  const ErrorTextCase& c = GetParam();
  if (!c.configured.empty()) control_->SetErrorText(c.configured);
  // The filler makes each byte written visible: whatever lies behind the expected bytes must still
  // be '#', which catches a write past the size and a NUL too many.
  std::vector<char> buffer(64, '#');
  ASSERT_EQ(Entry<PGPGetErrorString_Fn>("PGPGetErrorString")(-11000, c.size, buffer.data()), 0);
  EXPECT_EQ(std::string(buffer.data(), c.expectedBytes.size()), c.expectedBytes);
  EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(c.expectedBytes.size()), buffer.end(),
                          [](char byte) { return byte == '#'; }));
  EXPECT_EQ(OnlyCall().args, (std::vector<std::uint64_t>{FakeSdk::Word(-11000), c.size, FakeSdk::Word(buffer.data())}));
}

// Texts with a NUL are given their length, as the string would otherwise stop before it: "fake
// text for -11000" has 20 characters, 21 with the NUL. The cases lie on both sides of the limit:
// three characters in size 4 leave room for a NUL, four do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeErrorText,
    ::testing::Values(ErrorTextCase{"DefaultText", "", 40, std::string("fake text for -11000\0", 21)},
                      ErrorTextCase{"DefaultTextCut", "", 4, "fake"},
                      ErrorTextCase{"ExactFitHasNoNul", "abcd", 4, "abcd"},
                      ErrorTextCase{"ShorterGetsNul", "abc", 4, std::string("abc\0", 4)},
                      ErrorTextCase{"ZeroSizeWritesNothing", "abc", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeRecording, FailingErrorStringLeavesTheBufferAlone) {
  control_->SetResult("PGPGetErrorString", -11471);
  char buffer[8] = "#######";
  EXPECT_EQ(Entry<PGPGetErrorString_Fn>("PGPGetErrorString")(-11000, sizeof buffer, buffer), -11471);
  EXPECT_STREQ(buffer, "#######");
}

TEST_F(FakeRecording, EachLibraryKeepsItsOwnLogAndSettings) {
  const Platform::LibraryHandle other = Load("FakeKeyDB");
  const FakeSdk::Control* otherControl = FakeSdk::ControlOf(other);
  ASSERT_NE(otherControl, nullptr);
  // SetUp resets only the key-set fake, so this library's log needs its own reset before calls are
  // compared.
  otherControl->Reset();
  control_->SetResult("PGPsdkInit", -11470);
  EXPECT_EQ(Entry<PGPsdkInit_Fn>("PGPsdkInit")(), -11470);
  EXPECT_EQ(EntryOf<PGPsdkInit_Fn>(other, "PGPsdkInit")(), 0);
  EXPECT_EQ(FakeSdk::CallNames(*control_), std::vector<std::string>{"PGPsdkInit"});
  EXPECT_EQ(FakeSdk::CallNames(*otherControl), std::vector<std::string>{"PGPsdkInit"});
  Platform::UnloadLibrary(other);
}

}  // namespace
