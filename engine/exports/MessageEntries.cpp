// Messages: file objects, encoding and decoding.
#include <cstdarg>
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"
#include "engine/io/FileObjects.h"
#include "engine/messages/Messages.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;
using TarnwickEngine::ReadOptionListArgs;

extern "C" {

TARNWICK_EXPORT SdkError PGPNewFileSpecFromFullPath(ContextRef context, const char* path, FileSpecRef* outSpec) {
  // The engine function returns only kPGPError_NoError; its failed checks leave by another way,
  // which the guard turns into the caller's code. A path such as "notes.txt" fails there because
  // it does not start with '/'.
  return GuardCode([&] { return TarnwickEngine::NewFileSpecFromFullPath(context, path, outSpec); });
}

TARNWICK_EXPORT SdkError PGPFreeFileSpec(FileSpecRef spec) {
  return GuardCode([&] { return TarnwickEngine::FreeFileSpec(spec); });
}

// The guards are noexcept, so va_end is reached on every path.
TARNWICK_EXPORT SdkError PGPEncode(ContextRef context, ...) {
  std::va_list args;
  va_start(args, context);
  // Reading the options and encoding both happen under the one guard, so a failure in either still
  // comes back here as a result.
  const SdkError result = GuardCode([&] { return TarnwickEngine::Encode(context, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

TARNWICK_EXPORT SdkError PGPDecode(ContextRef context, ...) {
  std::va_list args;
  va_start(args, context);
  // The options are read in full before Decode is entered.
  const SdkError result = GuardCode([&] { return TarnwickEngine::Decode(context, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

}  // extern "C"

TARNWICK_CHECK_ENTRY(PGPNewFileSpecFromFullPath, PGPNewFileSpecFromFullPath_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeFileSpec, PGPFreeFileSpec_Fn);
// The type of a variadic entry includes its ellipsis; context is the only parameter the compiler
// checks at a call.
TARNWICK_CHECK_ENTRY(PGPEncode, PGPEncode_Fn);
TARNWICK_CHECK_ENTRY(PGPDecode, PGPDecode_Fn);
