// Recording test doubles of the SDK libraries, and how a test drives them.
//
// Libraries (CMake targets, see tests/fakes/CMakeLists.txt):
//   tarnwick_fake_keyset          every common and key-set entry (copy it as libPGP_SDK.so)
//   tarnwick_fake_keydb           every common and key-database entry (copy it as libPGPSDK.so)
//   tarnwick_fake_keyset_partial  the key-set fake without the entries of kKeySetPartialLacks
//   tarnwick_fake_keydb_partial   the key-database fake without those of kKeyDBPartialLacks
//                                 (both lists: FakePartialEntries.h, made from the CMake lists)
//   tarnwick_fake_dialog          the random-data dialog library (copy it as libPGPsdkUI.so, with
//                                 tarnwick_fake_dialog_companion as libPGPsdkNL.so)
// Each exports, besides the SDK entries, `FakeSdk_Control`, which returns the
// Control below. Every library has its own log and settings.
//
// Recording. Every entry appends one Call to the log: its exported name, its
// arguments and its result, each as a 64-bit word made by Word():
//   - pointers (handles, out addresses, texts, function pointers): the address;
//   - signed integers (int32 codes, properties, kinds): sign-extended, so
//     static_cast<std::int64_t>(word) gives the value back (Call::Signed);
//   - unsigned integers and PGPBool: zero-extended (a true PGPBool is 1).
// A variadic entry records its fixed arguments, then every pointer-sized
// argument after them up to and including the closing kOptionListEndValue
// (at most kMaxOptionLists of them). PGPsdkInit and PGPsdkCleanup are recorded
// like every other entry. Calls are recorded under a lock; any thread may call.
//
// Results. An entry returning an integer (SdkError, the random-pool counts,
// PGPGetKeyEntropyNeeded) returns the value set with SetResult for its name,
// 0 when none is set. An entry returning a handle (option constructors,
// PGPOLastOption, PGPOSignWithKey, PGPODetachedSig, the peeks) returns a fresh,
// distinct, non-null fake handle, or the handle value set with SetResult (0 for
// null). The value returned is the Call's result word, so a test reads handles
// back from the log.
//
// Out-parameters. Only these entries write them, and only when their result is 0:
//   PGPNewContext, PGPNewOptionList, PGPBuildOptionList, PGPNewKeySet,
//   PGPNewKeyDB, PGPGenerateKey, PGPGenerateSubKey, PGPImportKeySet: a fresh
//   distinct handle;
//   PGPCountKeys: a count of 1, so that an import through the double succeeds;
//   PGPGetErrorString: the error text (default "fake text for <code>", or the
//     bytes given to SetErrorText), at most the size given; a NUL follows when
//     the text is shorter than that size, so a text of size bytes or more fills
//     the buffer with no NUL.
// Every handle written is also appended to the Call's `outputs`. All other
// out-parameters are left untouched.
//
// Reaching the control: FakeSdk::ControlOf(library) in FakeSdkAccess.h (link
// tarnwick_fake_control). A program that links the binding itself passes
// PGP_SDK::SdkLibrary(); one whose binding sits inside another library can load
// the same file again, Platform::LoadLibrary(TARNWICK_SCENARIO_DIR "PGP_SDK.DLL"),
// which gives the very library already loaded (and keeps it mapped, so its log
// can still be read after CleanupSdk).
//
// Typical use:
//   fake->SetResult("PGPNewContext", -11460);   // the next contexts fail, out untouched
//   ...
//   for (const FakeSdk::Call& call : FakeSdk::CallsNamed(*fake, "PGPFreeContext"))
//     use(call.args[0]);                        // each context released
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace FakeSdk {

// The most arguments a variadic entry reads after its fixed ones.
inline constexpr std::size_t kMaxOptionLists = 1000;

// The 64-bit word a call's argument or result is recorded as.
template <typename T>
constexpr std::uint64_t Word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return 0;
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  } else {
    static_assert(std::is_unsigned_v<T>, "only pointers and integers cross the SDK boundary");
    return static_cast<std::uint64_t>(value);
  }
}

// One recorded call of an SDK entry.
struct Call {
  std::string name;
  std::vector<std::uint64_t> args;
  std::uint64_t result = 0;              // 0 for an entry without result
  std::vector<std::uint64_t> outputs;    // handles written to out-parameters

  std::int64_t Signed(std::size_t index) const { return static_cast<std::int64_t>(args.at(index)); }
  std::int64_t SignedResult() const { return static_cast<std::int64_t>(result); }
};

struct Control {
  // "key-set", "key-database" or "dialog": which library this one imitates.
  const char* (*Generation)();
  // A copy of the log, oldest call first.
  std::vector<Call> (*Calls)();
  void (*ClearCalls)();
  // The result an entry returns from now on: the code or count, or for an
  // entry returning a handle the handle's value (0: null).
  void (*SetResult)(const char* name, std::int64_t value);
  // Back to the default result (0, or a fresh handle).
  void (*ClearResult)(const char* name);
  // The bytes PGPGetErrorString writes from now on, for every code; a NUL
  // inside ends the text as the caller reads it.
  void (*SetErrorText)(const std::string& text);
  // Back to "fake text for <code>".
  void (*ClearErrorText)();
  // Log, results and error text back to their start.
  void (*Reset)();
};

// The calls with the given name, oldest first.
inline std::vector<Call> CallsNamed(const Control& control, std::string_view name) {
  std::vector<Call> named;
  for (Call& call : control.Calls()) {
    if (call.name == name) named.push_back(std::move(call));
  }
  return named;
}

// The names of all calls, oldest first.
inline std::vector<std::string> CallNames(const Control& control) {
  std::vector<std::string> names;
  for (Call& call : control.Calls()) names.push_back(std::move(call.name));
  return names;
}

inline constexpr const char* kControlEntryName = "FakeSdk_Control";
using ControlEntry = const Control* (*)();

}  // namespace FakeSdk

extern "C" const FakeSdk::Control* FakeSdk_Control();
