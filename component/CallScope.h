// The reason of each operation, set on every way out of it. Each public
// operation runs its body through Call(); failure sites note their code with
// Fail() or Failed() before they return false, or raise.
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "component/TarnwickCore.h"
#include "engine/abi/ErrorCodes.h"

namespace Tarnwick {

namespace Codes = TarnwickEngine;

// The reason's detail for a text too long for the SDK's counts.
inline constexpr const char* kTooLong = "a text or file name is longer than 2^31 - 1 bytes";

// Notes the reason of the running operation; a later note replaces it, so the
// note made where the operation gives up is the one that counts.
void NoteFailure(SdkError code, std::string detail = {});

// Notes the code unless the running operation noted it already (with its detail).
void NoteResult(SdkError code);

// Notes the code and returns false, for `return Fail(...)`.
inline bool Fail(SdkError code, std::string detail = {}) {
  NoteFailure(code, std::move(detail));
  return false;
}

// True for a failed SDK result, which it notes: `if (Failed(PGPx(...))) return false;`.
inline bool Failed(SdkError code) {
  if (code == 0) return false;
  NoteFailure(code);
  return true;
}

// Notes the code and raises the range error of an empty or too long text.
[[noreturn]] void RaiseRange(std::string detail);

// Notes that the SDK or its context is missing and returns false.
bool FailWithoutContext();

// One public operation: the outermost scope of the thread commits its
// operation's reason when it ends (cleared on success); scopes of operations
// called inside it leave their notes to it.
class CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  void Succeeded() noexcept { succeeded_ = true; }

 private:
  bool succeeded_ = false;
};

// Runs body as one operation: true (bool) or 0 (SdkError) is its success.
template <typename Body>
auto Call(Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  static_assert(std::is_same_v<Result, bool> || std::is_same_v<Result, SdkError>);
  CallScope scope;
  try {
    const Result result = body();
    if constexpr (std::is_same_v<Result, bool>) {
      if (result) scope.Succeeded();
    } else {
      if (result == 0) {
        scope.Succeeded();
      } else {
        NoteResult(result);
      }
    }
    return result;
  } catch (const ESdkError& error) {
    NoteFailure(error.Code());
    throw;
  } catch (const std::bad_alloc&) {
    NoteFailure(Codes::kPGPError_OutOfMemory);
    throw;
  }
}

}  // namespace Tarnwick
