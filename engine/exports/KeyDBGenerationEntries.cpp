// Key entries of the key-database generation (libPGPSDK.so): one-key sets,
// ordering with direction, object properties by number, deleting objects and
// choosing the primary user ID with options.
#include <cstdarg>
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"
#include "engine/keys/KeyCalls.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;
using TarnwickEngine::ReadOptionListArgs;
namespace KeyCalls = TarnwickEngine::KeyCalls;

extern "C" {

TARNWICK_EXPORT SdkError PGPNewOneKeySet(KeyObjRef key, KeySetRef* outSet) {
  return GuardCode([&] { return KeyCalls::NewSingletonKeySet(key, outSet); });
}

TARNWICK_EXPORT SdkError PGPOrderKeySet(KeySetRef set, std::int32_t order, PGPBool reverse, KeyListRef* outList) {
  return GuardCode([&] { return KeyCalls::OrderKeySet(set, order, reverse != 0, outList); });
}

TARNWICK_EXPORT SdkError PGPGetKeyDBObjBooleanProperty(KeyObjRef object, std::int32_t property, PGPBool* outValue) {
  return GuardCode([&] { return KeyCalls::GetKeyDBObjBooleanProperty(object, property, outValue); });
}

TARNWICK_EXPORT SdkError PGPGetKeyDBObjNumericProperty(KeyObjRef object, std::int32_t property,
                                                       std::int32_t* outValue) {
  return GuardCode([&] { return KeyCalls::GetKeyDBObjNumericProperty(object, property, outValue); });
}

TARNWICK_EXPORT SdkError PGPGetKeyDBObjTimeProperty(KeyObjRef object, std::int32_t property, PGPTime* outValue) {
  return GuardCode([&] { return KeyCalls::GetKeyDBObjTimeProperty(object, property, outValue); });
}

TARNWICK_EXPORT SdkError PGPGetKeyDBObjDataProperty(KeyObjRef object, std::int32_t property, void* buffer,
                                                    std::uint32_t bufferSize, std::uint32_t* outLength) {
  return GuardCode(
      [&] { return KeyCalls::GetKeyDBObjDataProperty(object, property, buffer, bufferSize, outLength); });
}

TARNWICK_EXPORT SdkError PGPGetPrimaryUserIDName(KeyObjRef key, char* buffer, std::uint32_t bufferSize,
                                                 std::uint32_t* outLength) {
  return GuardCode([&] { return KeyCalls::GetPrimaryUserIDName(key, bufferSize, buffer, outLength); });
}

TARNWICK_EXPORT SdkError PGPDeleteKeyDBObj(KeyObjRef object) {
  return GuardCode([&] { return KeyCalls::DeleteKeyDBObj(object); });
}

// The guard is noexcept, so va_end is reached on every path.
TARNWICK_EXPORT SdkError PGPSetPrimaryUserID(KeyObjRef userID, ...) {
  std::va_list args;
  va_start(args, userID);
  const SdkError result = GuardCode([&] { return KeyCalls::SetPrimaryUserID(userID, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

}  // extern "C"

TARNWICK_CHECK_ENTRY(PGPNewOneKeySet, KeyDB::PGPNewOneKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPOrderKeySet, KeyDB::PGPOrderKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyDBObjBooleanProperty, KeyDB::PGPGetKeyDBObjBooleanProperty_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyDBObjNumericProperty, KeyDB::PGPGetKeyDBObjNumericProperty_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyDBObjTimeProperty, KeyDB::PGPGetKeyDBObjTimeProperty_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyDBObjDataProperty, KeyDB::PGPGetKeyDBObjDataProperty_Fn);
TARNWICK_CHECK_ENTRY(PGPGetPrimaryUserIDName, KeyDB::PGPGetPrimaryUserIDName_Fn);
TARNWICK_CHECK_ENTRY(PGPDeleteKeyDBObj, KeyDB::PGPDeleteKeyDBObj_Fn);
TARNWICK_CHECK_ENTRY(PGPSetPrimaryUserID, KeyDB::PGPSetPrimaryUserID_Fn);
