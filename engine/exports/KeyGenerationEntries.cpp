// Making keys: a primary key into a database, a subkey under a primary key.
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/keys/KeyGeneration.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;

extern "C" {

// Both option lists are fixed parameters, so there is no va_list to open or close here; options
// and closing go on in that order.
TARNWICK_EXPORT SdkError PGPGenerateKey(ContextRef context, KeyObjRef* outKey, OptionListRef options,
                                        OptionListRef closing) {
  // GuardCode is noexcept, so an exception thrown while the key is made cannot unwind into a C
  // caller.
  return GuardCode([&] { return TarnwickEngine::GenerateKey(context, outKey, options, closing); });
}

TARNWICK_EXPORT SdkError PGPGenerateSubKey(ContextRef context, KeyObjRef* outSubKey, OptionListRef options,
                                           OptionListRef closing) {
  return GuardCode([&] { return TarnwickEngine::GenerateSubKey(context, outSubKey, options, closing); });
}

}  // extern "C"

// Pairs the definition with its function type, so a parameter changed here must change there too.
TARNWICK_CHECK_ENTRY(PGPGenerateKey, PGPGenerateKey_Fn);
TARNWICK_CHECK_ENTRY(PGPGenerateSubKey, PGPGenerateSubKey_Fn);
