// Operations whose entry name, argument order or extra arguments depend on the
// SDK generation, and the few with a shape of their own.
#include "sdk/PGP_SDK.h"

#include "engine/abi/KeyProperties.h"

namespace PGP_SDK {
namespace {

using detail::Entry;
using detail::OpenArrayEntry;
using detail::RawEntry;

// The four operations that need a slot per generation.
const Entry<SdkAbi::KeySet::PGPOrderKeySet_Fn> OrderKeySetOfKeySets{{"", "PGPOrderKeySet"}, SdkEntryMissing};
// In each pair the key-database name comes first and the key-set name second. Both generations
// call this entry PGPOrderKeySet, but its arguments differ, so each has a slot with its own
// function type; a call through the other type would pass the wrong arguments.
const Entry<SdkAbi::KeyDB::PGPOrderKeySet_Fn> OrderKeySetOfKeyDBs{{"PGPOrderKeySet", ""}, SdkEntryMissing};
const Entry<SdkAbi::KeySet::PGPGetKeyPropertyBuffer_Fn> KeyPropertyBufferOfKeySets{{"", "PGPGetKeyPropertyBuffer"},
                                                                                    SdkEntryMissing};
const Entry<SdkAbi::KeyDB::PGPGetKeyDBObjDataProperty_Fn> KeyPropertyBufferOfKeyDBs{
    {"PGPGetKeyDBObjDataProperty", ""}, SdkEntryMissing};
const Entry<SdkAbi::KeySet::PGPGetPrimaryUserIDNameBuffer_Fn> PrimaryUserIDOfKeySets{
    {"", "PGPGetPrimaryUserIDNameBuffer"}, SdkEntryMissing};
const Entry<SdkAbi::KeyDB::PGPGetPrimaryUserIDName_Fn> PrimaryUserIDOfKeyDBs{{"PGPGetPrimaryUserIDName", ""},
                                                                             SdkEntryMissing};
const Entry<SdkAbi::KeySet::PGPSetPrimaryUserID_Fn> SetPrimaryUserIDOfKeySets{{"", "PGPSetPrimaryUserID"},
                                                                              SdkEntryMissing};
// The key-database form is variadic, so it needs an OpenArrayEntry, which passes the caller's
// lists and then the closing marker.
const OpenArrayEntry<SdkAbi::KeyDB::PGPSetPrimaryUserID_Fn> SetPrimaryUserIDOfKeyDBs{{"PGPSetPrimaryUserID", ""},
                                                                                     SdkEntryMissing};

// Operations with one slot and a shape of their own.
const Entry<SdkAbi::KeySet::PGPKeyIterNextUserID_Fn> KeyIterNextUserIDOfKeySets{{"", "PGPKeyIterNextUserID"},
                                                                                 SdkEntryMissing};
const Entry<SdkAbi::KeySet::PGPGetUserIDStringBuffer_Fn> UserIDStringOfKeySets{{"", "PGPGetUserIDStringBuffer"},
                                                                               SdkEntryMissing};
// One name and one function type serve both generations, so the operation below does not test
// KeySetApi().
const Entry<SdkAbi::PGPCheckKeyRingSigs_Fn> CheckKeyRingSigs{{"PGPCheckKeyRingSigs", "PGPCheckKeyRingSigs"},
                                                             SdkEntryMissing};
// The operation returns nothing, so there is no missing result for an Entry to hand back. The raw
// slot gives the address itself, and the operation handles null.
const RawEntry<SdkAbi::PGPGetYMDFromPGPTime_Fn> GetYMDFromPGPTime{{"PGPGetYMDFromPGPTime", "PGPGetYMDFromPGPTime"}};

}  // namespace

SdkError PGPOrderKeySet(KeySetRef set, std::int32_t order, KeyListRef* outList) {
  if (KeySetApi()) return OrderKeySetOfKeySets(set, order, outList);
  return OrderKeySetOfKeyDBs(set, order, 0, outList);
}

SdkError PGPKeyIterNextUserID(KeyIterRef iter, KeyObjRef* outUserID) {
  if (KeySetApi()) return KeyIterNextUserIDOfKeySets(iter, outUserID);
  // This branch has no slot here: it uses another operation of the binding, narrowed to user IDs
  // by the object kind.
  return PGPKeyIterNextKeyDBObj(iter, SdkAbi::kObjectKindUserID, outUserID);
}

SdkError PGPGetKeyPropertyBuffer(KeyObjRef key, std::int32_t property, std::uint32_t bufferSize, void* buffer,
                                 std::uint32_t* outLength) {
  if (KeySetApi()) return KeyPropertyBufferOfKeySets(key, property, bufferSize, buffer, outLength);
  // Buffer and size change places: a caller's size 64 and buffer p go out as p, 64. Keep the two
  // branches apart when editing, since their order differs on purpose.
  return KeyPropertyBufferOfKeyDBs(key, property, buffer, bufferSize, outLength);
}

SdkError PGPGetUserIDStringBuffer(KeyObjRef userID, std::int32_t property, std::uint32_t bufferSize, char* buffer,
                                  std::uint32_t* outLength) {
  if (KeySetApi()) return UserIDStringOfKeySets(userID, property, bufferSize, buffer, outLength);
  // The caller's property number is not used in this branch; the name property is read whatever
  // was asked for. The call goes through the operation above, which tests the generation again and
  // puts the buffer before the size.
  return PGPGetKeyPropertyBuffer(userID, SdkAbi::KeyDB::kUserIDPropertyName, bufferSize, buffer, outLength);
}

SdkError PGPGetPrimaryUserIDNameBuffer(KeyObjRef key, std::uint32_t bufferSize, char* buffer,
                                       std::uint32_t* outLength) {
  if (KeySetApi()) return PrimaryUserIDOfKeySets(key, bufferSize, buffer, outLength);
  return PrimaryUserIDOfKeyDBs(key, buffer, bufferSize, outLength);
}

SdkError PGPSetPrimaryUserID(KeyObjRef userID, OptionArray lists) {
  // The key-set entry has no place for option lists, so lists given by the caller are dropped
  // without an error.
  if (KeySetApi()) return SetPrimaryUserIDOfKeySets(userID);
  return SetPrimaryUserIDOfKeyDBs(userID, lists);
}

SdkError PGPCheckKeyRingSigs(KeySetRef keysToCheck, void* otherKeys, PGPBool checkAll) {
  return CheckKeyRingSigs(keysToCheck, otherKeys, checkAll, nullptr, nullptr);
}

void PGPGetYMDFromPGPTime(PGPTime time, std::uint16_t* outYear, std::uint16_t* outMonth, std::uint16_t* outDay) {
  // The address is resolved once and tested before the call. When it is null, control falls
  // through to the zeroing below, so the caller reads year 0, month 0, day 0 and not whatever its
  // variables held before.
  if (const auto entry = GetYMDFromPGPTime.Resolve()) {
    entry(time, outYear, outMonth, outDay);
    return;
  }
  // An output may be null on this path and is then skipped; when the entry is found, the pointers
  // are passed on as given.
  if (outYear != nullptr) *outYear = 0;
  if (outMonth != nullptr) *outMonth = 0;
  if (outDay != nullptr) *outDay = 0;
}

}  // namespace PGP_SDK
