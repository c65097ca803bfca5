// Helpers of the binding's tests: made-up handles, the loaded fake's control,
// and what the scenario program was built to expect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sdk/PGP_SDK.h"
#include "tests/fakes/FakeSdkAccess.h"

namespace SdkTest {

using FakeSdk::Call;
using FakeSdk::Word;
using PGP_SDK::ContextRef;
using PGP_SDK::KeyDBRef;
using PGP_SDK::KeyIterRef;
using PGP_SDK::KeyListRef;
using PGP_SDK::KeyObjRef;
using PGP_SDK::KeySetRef;
using PGP_SDK::OptionListRef;
using PGP_SDK::SdkError;
using Words = std::vector<std::uint64_t>;

inline constexpr std::uint64_t kEnd = SdkAbi::kOptionListEndValue;
inline constexpr SdkError kMissing = PGP_SDK::SdkEntryMissing;

// The scenario's library, as built into the program: the file name the binding
// should load ("" for none) and the generation it should choose.
#ifdef TARNWICK_EXPECTED_LIBRARY
inline const std::string kExpectedLibrary = TARNWICK_EXPECTED_LIBRARY;
#else
inline const std::string kExpectedLibrary;
#endif
#ifdef TARNWICK_EXPECTED_KEYSET_API
inline constexpr bool kExpectedKeySetApi = TARNWICK_EXPECTED_KEYSET_API;
#else
inline constexpr bool kExpectedKeySetApi = false;
#endif

// The system's name of the expected library file: "libPGP_SDK.so" is "PGP_SDK.DLL".
inline std::string ExpectedLibrarySystemName() {
  if (kExpectedLibrary.size() < 6) return {};
  return kExpectedLibrary.substr(3, kExpectedLibrary.size() - 6) + ".DLL";
}

template <typename Handle>
Handle MakeHandle(std::uintptr_t value) {
  return reinterpret_cast<Handle>(value);
}

// Made-up handles: small, distinct and easy to tell apart in a failure.
inline const ContextRef kContext = MakeHandle<ContextRef>(0x1100);
inline const KeySetRef kKeySet = MakeHandle<KeySetRef>(0x1200);
inline const KeyObjRef kKey = MakeHandle<KeyObjRef>(0x1300);
inline const KeyObjRef kUserID = MakeHandle<KeyObjRef>(0x1310);
inline const KeyIterRef kIter = MakeHandle<KeyIterRef>(0x1400);
inline const KeyDBRef kKeyDB = MakeHandle<KeyDBRef>(0x1500);
inline const OptionListRef kListToExtend = MakeHandle<OptionListRef>(0x1600);
inline const OptionListRef kOneList = MakeHandle<OptionListRef>(0x1610);

// `count` distinct option lists.
inline std::vector<OptionListRef> MakeLists(std::size_t count) {
  std::vector<OptionListRef> lists;
  for (std::size_t i = 0; i < count; ++i) lists.push_back(MakeHandle<OptionListRef>(0x5000 + 0x10 * i));
  return lists;
}

inline Words WordsOf(const std::vector<OptionListRef>& lists) {
  Words words;
  for (OptionListRef list : lists) words.push_back(Word(list));
  return words;
}

inline Words Concat(Words first, const Words& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Out-variables of the calls in the case tables: fixed addresses, so a case
// can say which address the SDK must receive.
struct Outs {
  ContextRef context = nullptr;
  KeySetRef set = nullptr;
  KeyDBRef db = nullptr;
  KeyObjRef object = nullptr;
  KeyListRef list = nullptr;
  OptionListRef optionList = nullptr;
  PGP_SDK::PGPBool boolean = 0;
  std::int32_t number = 0;
  PGP_SDK::PGPTime time = 0;
  std::uint32_t length = 0;
  char buffer[256] = {};
};
inline Outs g_outs;

// The text given to PGPAddUserID in the tables.
inline const char kUserIDText[] = "Alice <alice@example.org>";

// The control of the fake the binding loaded, or null.
inline const FakeSdk::Control* LoadedFake() { return FakeSdk::ControlOf(PGP_SDK::SdkLibrary()); }

// Loads the scenario's fake, takes its control and empties its log.
class WithFake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PGP_SDK::LoadSdkLibrary());
    ASSERT_EQ(PGP_SDK::KeySetApi(), kExpectedKeySetApi);
    fake_ = LoadedFake();
    ASSERT_NE(fake_, nullptr);
    fake_->Reset();
  }

  const FakeSdk::Control& Fake() const { return *fake_; }
  std::vector<Call> Calls() const { return fake_->Calls(); }

  const FakeSdk::Control* fake_ = nullptr;
};

// Cases of a table print their name in test names and failures.
struct NamedCase {
  const char* name;
};
inline std::ostream& operator<<(std::ostream& out, const NamedCase& c) { return out << c.name; }

// Names parameterized tests after their case.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

}  // namespace SdkTest
