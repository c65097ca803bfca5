// Key entries both generations export under the same name and shape: sets,
// databases, lists and iterators, key IDs and subkey properties, import,
// export and adding user IDs.
#include <cstdarg>
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"
#include "engine/keys/KeyCalls.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;
using TarnwickEngine::GuardHandle;
using TarnwickEngine::ReadOptionListArgs;
namespace KeyCalls = TarnwickEngine::KeyCalls;

// An entry whose body is the KeyCalls function of the same name without "PGP".
#define TARNWICK_KEY_ENTRY(Name, Params, Args)                                        \
  TARNWICK_EXPORT SdkError PGP##Name Params {                                          \
    return GuardCode([&] { return KeyCalls::Name Args; });                            \
  }

extern "C" {

// Each row gives a parenthesised parameter list and the matching arguments, so that their commas
// stay inside one macro argument. The first row defines PGPNewKeySet(ContextRef context,
// KeySetRef* outSet), which calls KeyCalls::NewKeySet(context, outSet) under the guard. Keep both
// lists in the same order: AddKeys takes two KeySetRef values, so swapped arguments would still
// compile and exchange source and target.
TARNWICK_KEY_ENTRY(NewKeySet, (ContextRef context, KeySetRef* outSet), (context, outSet))
TARNWICK_KEY_ENTRY(FreeKeySet, (KeySetRef set), (set))
TARNWICK_KEY_ENTRY(CountKeys, (KeySetRef set, std::uint32_t* outCount), (set, outCount))
TARNWICK_KEY_ENTRY(AddKeys, (KeySetRef keysToAdd, KeySetRef target), (keysToAdd, target))
TARNWICK_KEY_ENTRY(CopyKeys, (KeySetRef keys, KeyDBRef target, KeySetRef* outCopies), (keys, target, outCopies))
TARNWICK_KEY_ENTRY(FreeKeyList, (KeyListRef list), (list))
TARNWICK_KEY_ENTRY(NewKeyIter, (KeyListRef list, KeyIterRef* outIter), (list, outIter))
TARNWICK_KEY_ENTRY(FreeKeyIter, (KeyIterRef iter), (iter))
TARNWICK_KEY_ENTRY(KeyIterNext, (KeyIterRef iter, KeyObjRef* outKey), (iter, outKey))
TARNWICK_KEY_ENTRY(KeyIterNextSubKey, (KeyIterRef iter, KeyObjRef* outSubKey), (iter, outSubKey))
TARNWICK_KEY_ENTRY(NewKeyDB, (ContextRef context, KeyDBRef* outDB), (context, outDB))
TARNWICK_KEY_ENTRY(FreeKeyDB, (KeyDBRef db), (db))
TARNWICK_KEY_ENTRY(NewKeyIterFromKeyDB, (KeyDBRef db, KeyIterRef* outIter), (db, outIter))
TARNWICK_KEY_ENTRY(KeyIterNextKeyDBObj, (KeyIterRef iter, std::int32_t kind, KeyObjRef* outObject),
                   (iter, kind, outObject))
TARNWICK_KEY_ENTRY(GetKeyIDFromKey, (KeyObjRef key, KeyID* outID), (key, outID))
TARNWICK_KEY_ENTRY(GetKeyIDFromSubKey, (KeyObjRef subKey, KeyID* outID), (subKey, outID))
TARNWICK_KEY_ENTRY(GetSubKeyBoolean, (KeyObjRef subKey, std::int32_t property, PGPBool* outValue),
                   (subKey, property, outValue))
TARNWICK_KEY_ENTRY(GetSubKeyNumber, (KeyObjRef subKey, std::int32_t property, std::int32_t* outValue),
                   (subKey, property, outValue))
TARNWICK_KEY_ENTRY(GetSubKeyTime, (KeyObjRef subKey, std::int32_t property, PGPTime* outValue),
                   (subKey, property, outValue))
TARNWICK_KEY_ENTRY(CommitKeyRingChanges, (KeySetRef set), (set))
TARNWICK_KEY_ENTRY(PropagateTrust, (KeySetRef set), (set))
TARNWICK_KEY_ENTRY(CheckKeyRingSigs,
                   (KeySetRef keysToCheck, void* otherKeys, PGPBool checkAll, void* progressHandler,
                    void* progressValue),
                   (keysToCheck, otherKeys, checkAll, progressHandler, progressValue))
TARNWICK_KEY_ENTRY(Import, (ContextRef context, KeyDBRef* outDB, OptionListRef options, OptionListRef closing),
                   (context, outDB, options, closing))
TARNWICK_KEY_ENTRY(Export, (ContextRef context, OptionListRef options, OptionListRef closing),
                   (context, options, closing))

TARNWICK_EXPORT KeyDBRef PGPPeekKeySetKeyDB(KeySetRef set) {
  // The return value is a handle, with no SdkError to carry a failure, so this goes through
  // GuardHandle where the rows above use GuardCode.
  return GuardHandle([&] { return KeyCalls::PeekKeySetKeyDB(set); });
}

TARNWICK_EXPORT KeySetRef PGPPeekKeyDBRootKeySet(KeyDBRef db) {
  return GuardHandle([&] { return KeyCalls::PeekKeyDBRootKeySet(db); });
}

TARNWICK_EXPORT void PGPGetYMDFromPGPTime(PGPTime time, std::uint16_t* outYear, std::uint16_t* outMonth,
                                          std::uint16_t* outDay) {
  // If the engine call lost its noexcept, this entry would need a guard, and with a void return it
  // would have no code to hand back.
  KeyCalls::GetYMDFromPGPTime(time, outYear, outMonth, outDay);  // noexcept: nothing to guard
}

// The guards are noexcept, so va_end is reached on every path.
TARNWICK_EXPORT SdkError PGPExportKeySet(KeySetRef set, ...) {
  std::va_list args;
  // va_start has to run in the variadic function itself, as the lambda below has no ellipsis of
  // its own. It names set, the last fixed parameter; the options begin right after it.
  va_start(args, set);
  // The arguments are read inside the lambda, so an exception from ReadOptionListArgs is stopped
  // by the guard as well. args is captured by reference, so the list read is the one va_start set
  // up.
  const SdkError result = GuardCode([&] { return KeyCalls::ExportKeySet(set, ReadOptionListArgs(args)); });
  // The result waits in a local so that va_end runs before the return; args must not be read after
  // this.
  va_end(args);
  return result;
}

TARNWICK_EXPORT SdkError PGPImportKeySet(ContextRef context, KeySetRef* outSet, ...) {
  std::va_list args;
  va_start(args, outSet);
  // ReadOptionListArgs finishes before ImportKeySet is entered, so a throw while reading the
  // options means the import has not begun.
  const SdkError result =
      GuardCode([&] { return KeyCalls::ImportKeySet(context, outSet, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

TARNWICK_EXPORT SdkError PGPAddUserID(KeyObjRef key, const char* userID, ...) {
  std::va_list args;
  // userID is a pointer, which default argument promotion leaves unchanged; a last fixed parameter
  // of type char or short would make va_start undefined.
  va_start(args, userID);
  const SdkError result = GuardCode([&] { return KeyCalls::AddUserID(key, userID, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

}  // extern "C"

#undef TARNWICK_KEY_ENTRY

// These lines pair each entry above with its function type, macro rows and hand-written entries
// alike. They spell out the full PGP names, since the macro that adds the prefix is already
// undefined here. A new entry needs its own line.
TARNWICK_CHECK_ENTRY(PGPNewKeySet, PGPNewKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeKeySet, PGPFreeKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPCountKeys, PGPCountKeys_Fn);
TARNWICK_CHECK_ENTRY(PGPAddKeys, PGPAddKeys_Fn);
TARNWICK_CHECK_ENTRY(PGPCopyKeys, PGPCopyKeys_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeKeyList, PGPFreeKeyList_Fn);
TARNWICK_CHECK_ENTRY(PGPNewKeyIter, PGPNewKeyIter_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeKeyIter, PGPFreeKeyIter_Fn);
TARNWICK_CHECK_ENTRY(PGPKeyIterNext, PGPKeyIterNext_Fn);
TARNWICK_CHECK_ENTRY(PGPKeyIterNextSubKey, PGPKeyIterNextSubKey_Fn);
TARNWICK_CHECK_ENTRY(PGPNewKeyDB, PGPNewKeyDB_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeKeyDB, PGPFreeKeyDB_Fn);
TARNWICK_CHECK_ENTRY(PGPPeekKeySetKeyDB, PGPPeekKeySetKeyDB_Fn);
TARNWICK_CHECK_ENTRY(PGPPeekKeyDBRootKeySet, PGPPeekKeyDBRootKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPNewKeyIterFromKeyDB, PGPNewKeyIterFromKeyDB_Fn);
TARNWICK_CHECK_ENTRY(PGPKeyIterNextKeyDBObj, PGPKeyIterNextKeyDBObj_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyIDFromKey, PGPGetKeyIDFromKey_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyIDFromSubKey, PGPGetKeyIDFromSubKey_Fn);
TARNWICK_CHECK_ENTRY(PGPGetSubKeyBoolean, PGPGetSubKeyBoolean_Fn);
TARNWICK_CHECK_ENTRY(PGPGetSubKeyNumber, PGPGetSubKeyNumber_Fn);
TARNWICK_CHECK_ENTRY(PGPGetSubKeyTime, PGPGetSubKeyTime_Fn);
TARNWICK_CHECK_ENTRY(PGPGetYMDFromPGPTime, PGPGetYMDFromPGPTime_Fn);
TARNWICK_CHECK_ENTRY(PGPCommitKeyRingChanges, PGPCommitKeyRingChanges_Fn);
TARNWICK_CHECK_ENTRY(PGPPropagateTrust, PGPPropagateTrust_Fn);
// Three of the five parameters are void*, so exchanging them leaves the function type as it is;
// their order has to be compared with the engine call by eye.
TARNWICK_CHECK_ENTRY(PGPCheckKeyRingSigs, PGPCheckKeyRingSigs_Fn);
TARNWICK_CHECK_ENTRY(PGPImport, PGPImport_Fn);
TARNWICK_CHECK_ENTRY(PGPExport, PGPExport_Fn);
// The ellipsis is part of a function type, so these last three differ in shape from PGPImport and
// PGPExport, which take options and closing as fixed parameters.
TARNWICK_CHECK_ENTRY(PGPExportKeySet, PGPExportKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPImportKeySet, PGPImportKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPAddUserID, PGPAddUserID_Fn);
