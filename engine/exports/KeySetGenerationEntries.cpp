// Key entries of the key-set generation (libPGP_SDK.so): its own property
// calls with their numbers, its ordering and user-ID calls.
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"
#include "engine/keys/KeyCalls.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;
namespace KeyCalls = TarnwickEngine::KeyCalls;

extern "C" {

TARNWICK_EXPORT SdkError PGPNewSingletonKeySet(KeyObjRef key, KeySetRef* outSet) {
  return GuardCode([&] { return KeyCalls::NewSingletonKeySet(key, outSet); });
}

TARNWICK_EXPORT SdkError PGPOrderKeySet(KeySetRef set, std::int32_t order, KeyListRef* outList) {
  return GuardCode([&] { return KeyCalls::OrderKeySet(set, order, false, outList); });
}

TARNWICK_EXPORT SdkError PGPKeyIterNextUserID(KeyIterRef iter, KeyObjRef* outUserID) {
  return GuardCode([&] { return KeyCalls::KeyIterNextUserID(iter, outUserID); });
}

TARNWICK_EXPORT SdkError PGPGetKeyBoolean(KeyObjRef key, std::int32_t property, PGPBool* outValue) {
  return GuardCode([&] { return KeyCalls::GetKeyBoolean(key, property, outValue); });
}

TARNWICK_EXPORT SdkError PGPGetKeyNumber(KeyObjRef key, std::int32_t property, std::int32_t* outValue) {
  return GuardCode([&] { return KeyCalls::GetKeyNumber(key, property, outValue); });
}

TARNWICK_EXPORT SdkError PGPGetKeyTime(KeyObjRef key, std::int32_t property, PGPTime* outValue) {
  return GuardCode([&] { return KeyCalls::GetKeyTime(key, property, outValue); });
}

TARNWICK_EXPORT SdkError PGPGetKeyPropertyBuffer(KeyObjRef key, std::int32_t property, std::uint32_t bufferSize,
                                                 void* buffer, std::uint32_t* outLength) {
  return GuardCode([&] { return KeyCalls::GetKeyPropertyBuffer(key, property, bufferSize, buffer, outLength); });
}

TARNWICK_EXPORT SdkError PGPGetUserIDStringBuffer(KeyObjRef userID, std::int32_t property, std::uint32_t bufferSize,
                                                  char* buffer, std::uint32_t* outLength) {
  return GuardCode([&] { return KeyCalls::GetUserIDStringBuffer(userID, property, bufferSize, buffer, outLength); });
}

TARNWICK_EXPORT SdkError PGPGetPrimaryUserIDNameBuffer(KeyObjRef key, std::uint32_t bufferSize, char* buffer,
                                                       std::uint32_t* outLength) {
  return GuardCode([&] { return KeyCalls::GetPrimaryUserIDName(key, bufferSize, buffer, outLength); });
}

TARNWICK_EXPORT SdkError PGPRemoveUserID(KeyObjRef userID) {
  return GuardCode([&] { return KeyCalls::RemoveUserID(userID); });
}

// This generation's call takes no options: the choice is recorded, not certified.
TARNWICK_EXPORT SdkError PGPSetPrimaryUserID(KeyObjRef userID) {
  return GuardCode([&] {
    TarnwickEngine::OptionListArgs none;
    none.closed = true;
    return KeyCalls::SetPrimaryUserID(userID, none);
  });
}

}  // extern "C"

TARNWICK_CHECK_ENTRY(PGPNewSingletonKeySet, KeySet::PGPNewSingletonKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPOrderKeySet, KeySet::PGPOrderKeySet_Fn);
TARNWICK_CHECK_ENTRY(PGPKeyIterNextUserID, KeySet::PGPKeyIterNextUserID_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyBoolean, KeySet::PGPGetKeyBoolean_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyNumber, KeySet::PGPGetKeyNumber_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyTime, KeySet::PGPGetKeyTime_Fn);
TARNWICK_CHECK_ENTRY(PGPGetKeyPropertyBuffer, KeySet::PGPGetKeyPropertyBuffer_Fn);
TARNWICK_CHECK_ENTRY(PGPGetUserIDStringBuffer, KeySet::PGPGetUserIDStringBuffer_Fn);
TARNWICK_CHECK_ENTRY(PGPGetPrimaryUserIDNameBuffer, KeySet::PGPGetPrimaryUserIDNameBuffer_Fn);
TARNWICK_CHECK_ENTRY(PGPRemoveUserID, KeySet::PGPRemoveUserID_Fn);
TARNWICK_CHECK_ENTRY(PGPSetPrimaryUserID, KeySet::PGPSetPrimaryUserID_Fn);
