// Inside the fake SDK libraries: the shared log and settings, and the one
// generic body from which every exported entry is made (FakeEntries.h).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "tests/fakes/FakeSdkControl.h"

#define FAKE_SDK_EXPORT __attribute__((visibility("default")))

namespace FakeSdk {

// Defined once per library: "key-set" or "key-database".
const char* GenerationName();

// The log and the settings, shared by all entries of one library.
void Log(Call call);
std::optional<std::int64_t> ConfiguredResult(std::string_view name);
// A new non-null handle value, different from every one handed out before.
std::uint64_t FreshHandle();
std::string ErrorTextFor(SdkAbi::SdkError code);

template <typename Handle>
Handle HandleFrom(std::uint64_t value) {
  return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(value));
}

// One tag type per entry name, so that the few entries with out-parameters
// can specialise Effect.
namespace Tags {
#define FAKE_SDK_DECLARE_TAG(Name, ...) struct Name;
SDK_ABI_COMMON_ENTRIES(FAKE_SDK_DECLARE_TAG)
SDK_ABI_COMMON_VARIADIC_ENTRIES(FAKE_SDK_DECLARE_TAG)
SDK_ABI_KEYSET_ENTRIES(FAKE_SDK_DECLARE_TAG)
SDK_ABI_KEYSET_VARIADIC_ENTRIES(FAKE_SDK_DECLARE_TAG)
SDK_ABI_KEYDB_ENTRIES(FAKE_SDK_DECLARE_TAG)
SDK_ABI_KEYDB_VARIADIC_ENTRIES(FAKE_SDK_DECLARE_TAG)
SDK_ABI_DIALOG_ENTRIES(FAKE_SDK_DECLARE_TAG)
SDK_ABI_DIALOG_VARIADIC_ENTRIES(FAKE_SDK_DECLARE_TAG)
#undef FAKE_SDK_DECLARE_TAG
}  // namespace Tags

// What an entry does beyond recording and returning its result: by default nothing.
template <typename Tag>
struct Effect {
  template <typename... Args>
  static void Apply(Call&, Args...) {}
};

// Writes a fresh handle to an out-parameter when the call succeeds.
template <typename Handle>
void WriteFreshHandle(Call& call, Handle* out) {
  if (call.result != 0 || out == nullptr) return;
  *out = HandleFrom<Handle>(FreshHandle());
  call.outputs.push_back(Word(*out));
}

template <>
struct Effect<Tags::PGPNewContext> {
  static void Apply(Call& call, std::uint32_t, SdkAbi::ContextRef* out) { WriteFreshHandle(call, out); }
};

template <>
struct Effect<Tags::PGPNewOptionList> {
  static void Apply(Call& call, SdkAbi::ContextRef, SdkAbi::OptionListRef* out) { WriteFreshHandle(call, out); }
};

template <>
struct Effect<Tags::PGPBuildOptionList> {
  static void Apply(Call& call, SdkAbi::ContextRef, SdkAbi::OptionListRef* out) { WriteFreshHandle(call, out); }
};

template <>
struct Effect<Tags::PGPNewKeySet> {
  static void Apply(Call& call, SdkAbi::ContextRef, SdkAbi::KeySetRef* out) { WriteFreshHandle(call, out); }
};

template <>
struct Effect<Tags::PGPNewKeyDB> {
  static void Apply(Call& call, SdkAbi::ContextRef, SdkAbi::KeyDBRef* out) { WriteFreshHandle(call, out); }
};

template <>
struct Effect<Tags::PGPGenerateKey> {
  static void Apply(Call& call, SdkAbi::ContextRef, SdkAbi::KeyObjRef* out, SdkAbi::OptionListRef,
                    SdkAbi::OptionListRef) {
    WriteFreshHandle(call, out);
  }
};

template <>
struct Effect<Tags::PGPGenerateSubKey> {
  static void Apply(Call& call, SdkAbi::ContextRef, SdkAbi::KeyObjRef* out, SdkAbi::OptionListRef,
                    SdkAbi::OptionListRef) {
    WriteFreshHandle(call, out);
  }
};

template <>
struct Effect<Tags::PGPCountKeys> {
  static void Apply(Call& call, SdkAbi::KeySetRef, std::uint32_t* out) {
    if (call.result == 0 && out != nullptr) *out = 1;
  }
};

template <>
struct Effect<Tags::PGPImportKeySet> {
  static void Apply(Call& call, SdkAbi::ContextRef, SdkAbi::KeySetRef* out) { WriteFreshHandle(call, out); }
};

template <>
struct Effect<Tags::PGPGetErrorString> {
  static void Apply(Call& call, SdkAbi::SdkError code, std::uint32_t size, char* buffer);
};

// Collects one call: the fixed arguments, any option lists, the result.
class Recorder {
 public:
  explicit Recorder(const char* name) { call_.name = name; }

  // Reads the pointer-sized arguments after the fixed ones, up to and
  // including the closing marker, but never more than kMaxOptionLists.
  void ReadOptionLists(std::va_list lists) {
    for (std::size_t i = 0; i < kMaxOptionLists; ++i) {
      const std::uint64_t value = Word(va_arg(lists, void*));
      optionLists_.push_back(value);
      if (value == SdkAbi::kOptionListEndValue) break;
    }
  }

  // Records the fixed arguments, picks the result, applies the entry's effect
  // and logs the call.
  template <typename Ret, typename Tag, typename... Args>
  Ret Finish(Args... args) {
    call_.args = {Word(args)...};
    call_.args.insert(call_.args.end(), optionLists_.begin(), optionLists_.end());
    if constexpr (std::is_void_v<Ret>) {
      Effect<Tag>::Apply(call_, args...);
      Log(std::move(call_));
    } else {
      const Ret result = PickResult<Ret>();
      call_.result = Word(result);
      Effect<Tag>::Apply(call_, args...);
      Log(std::move(call_));
      return result;
    }
  }

 private:
  template <typename Ret>
  Ret PickResult() const {
    const std::optional<std::int64_t> configured = ConfiguredResult(call_.name);
    if constexpr (std::is_pointer_v<Ret>) {
      return HandleFrom<Ret>(configured ? static_cast<std::uint64_t>(*configured) : FreshHandle());
    } else {
      return static_cast<Ret>(configured.value_or(0));
    }
  }

  Call call_;
  std::vector<std::uint64_t> optionLists_;
};

}  // namespace FakeSdk

// Makes an exported entry from a row of the ABI tables. The parameter types of
// the rows are spelt as in namespace SdkAbi, so the definitions live inside it;
// extern "C" gives them their plain names all the same.
#define FAKE_SDK_DEFINE_ENTRY(Name, Ret, Params, Args)                  \
  extern "C" FAKE_SDK_EXPORT Ret Name Params {                          \
    ::FakeSdk::Recorder recorder(#Name);                                \
    return recorder.Finish<Ret, ::FakeSdk::Tags::Name> Args;            \
  }

#define FAKE_SDK_DEFINE_VARIADIC_ENTRY(Name, Ret, Params, Args, Last)   \
  extern "C" FAKE_SDK_EXPORT Ret Name Params {                          \
    ::FakeSdk::Recorder recorder(#Name);                                \
    std::va_list lists;                                                 \
    va_start(lists, Last);                                              \
    recorder.ReadOptionLists(lists);                                    \
    va_end(lists);                                                      \
    return recorder.Finish<Ret, ::FakeSdk::Tags::Name> Args;            \
  }
