// SDK start and end, contexts, output blocks and error texts.
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/Context.h"
#include "engine/core/DataBlocks.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/ErrorText.h"
#include "engine/core/SdkLifetime.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;

extern "C" {

TARNWICK_EXPORT SdkError PGPsdkInit() {
  // The call takes no arguments, so the lambda captures nothing; it exists only to run the engine
  // function inside the guard.
  return GuardCode([] { return TarnwickEngine::SdkInit(); });
}

TARNWICK_EXPORT SdkError PGPsdkCleanup() {
  return GuardCode([] { return TarnwickEngine::SdkCleanup(); });
}

TARNWICK_EXPORT SdkError PGPNewContext(std::uint32_t version, ContextRef* outContext) {
  // Neither the version nor the pointer is tested at this layer; both reach NewContext as the
  // caller gave them.
  return GuardCode([&] { return TarnwickEngine::NewContext(version, outContext); });
}

TARNWICK_EXPORT SdkError PGPFreeContext(ContextRef context) {
  return GuardCode([&] { return TarnwickEngine::FreeContext(context); });
}

TARNWICK_EXPORT SdkError PGPFreeData(void* block) {
  // A void* accepts a block of any type, so the compiler cannot catch a wrong pointer; FreeData
  // gets the address unchanged.
  return GuardCode([&] { return TarnwickEngine::FreeData(block); });
}

TARNWICK_EXPORT SdkError PGPGetErrorString(SdkError code, std::uint32_t bufferSize, char* buffer) {
  // The buffer size comes before the buffer, and the engine function takes the same order, so the
  // arguments pass straight through.
  return TarnwickEngine::GetErrorString(code, bufferSize, buffer);  // noexcept: nothing to guard
}

}  // extern "C"

TARNWICK_CHECK_ENTRY(PGPsdkInit, PGPsdkInit_Fn);
TARNWICK_CHECK_ENTRY(PGPsdkCleanup, PGPsdkCleanup_Fn);
TARNWICK_CHECK_ENTRY(PGPNewContext, PGPNewContext_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeContext, PGPFreeContext_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeData, PGPFreeData_Fn);
TARNWICK_CHECK_ENTRY(PGPGetErrorString, PGPGetErrorString_Fn);
