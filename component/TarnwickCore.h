// Module Tarnwick, its lifetime and shared types.
//
// A program calls ComponentStartup() once before any other call of this
// module and ComponentShutdown() once at the end. Calls made before start-up
// or after shut-down report failure (false, or a null context); they never
// touch the SDK.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "sdk/PGP_SDK.h"

namespace Tarnwick {

using PGP_SDK::ContextRef;
using PGP_SDK::FileSpecRef;
using PGP_SDK::KeyDBRef;
using PGP_SDK::KeyIterRef;
using PGP_SDK::KeyListRef;
using PGP_SDK::KeyObjRef;
using PGP_SDK::KeySetRef;
using PGP_SDK::OptionListRef;
using PGP_SDK::SdkError;

// The general exception of the system: it carries a message.
using Exception = PGP_SDK::Exception;

// A failure the SDK reported: its text as the message, and its code.
class TARNWICK_API ESdkError : public Exception {
 public:
  ESdkError(SdkError code, std::string message) : Exception(std::move(message)), code_(code) {}
  SdkError Code() const { return code_; }

 private:
  SdkError code_;
};

// An empty text where one is required, or a count out of its range.
class TARNWICK_API ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

// A sum of counts that does not fit its 32 bits.
class TARNWICK_API EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Integer overflow") {}
};

// A top-level window of the program, as the window toolkit identifies it.
using WindowHandle = std::uintptr_t;

class TContextList;

// Loads the SDK library and starts the SDK, then creates the context list.
// Runs once per process; later calls do nothing.
TARNWICK_API void ComponentStartup();

// Frees every thread's context, then stops the SDK and unloads its library.
// After it the component stays down for the rest of the process.
TARNWICK_API void ComponentShutdown();

// The component's one context list; null before start-up and after shut-down.
TARNWICK_API TContextList* ContextList();

// The calling thread's SDK context, made on the thread's first call; null when
// the SDK could not make one or the component is not running.
TARNWICK_API ContextRef GetContext();

// True when an SDK library is loaded (loading one now if none is yet).
TARNWICK_API bool SdkLoaded();

// Returns for 0; throws ESdkError with the SDK's text and the code for any
// other code (Exception when the SDK cannot describe it), and leaves the code
// as the thread's reason (component/LastError.h).
TARNWICK_API void RaiseSdkError(SdkError code);

}  // namespace Tarnwick
