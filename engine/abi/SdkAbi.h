// The binary contract between the SDK libraries and everything that loads them.
//
// The binding (sdk/) and the engine (engine/) both include this header and
// nothing else of each other. It fixes the handle types, the scalar types as
// they travel through a call, the records that cross the boundary, and the
// exact signature of every exported entry point, per SDK generation.
//
// The entry tables are X-macro lists. Each row is
//   X(Name, ReturnType, (parameters with names), (argument names))
// and variadic rows (option lists closed by kOptionListEnd) are
//   X(Name, ReturnType, (fixed parameters, ...), (fixed argument names), LastFixedArgument)
// For every row the header defines the pointer type `Name_Fn`, so that a
// caller's view and an implementer's definition can be checked against the
// same declaration at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SdkAbi {

// Handles are opaque and pointer-sized; null means "none".
struct ContextObject;
struct KeyDBObject;
struct KeySetObject;
struct KeyListObject;
struct KeyIterObject;
struct KeyObject;  // a key, a subkey or a user ID
struct OptionListObject;
struct FileSpecObject;

using ContextRef = ContextObject*;
using KeyDBRef = KeyDBObject*;
using KeySetRef = KeySetObject*;
using KeyListRef = KeyListObject*;
using KeyIterRef = KeyIterObject*;
using KeyObjRef = KeyObject*;
using OptionListRef = OptionListObject*;
using FileSpecRef = FileSpecObject*;

using SdkError = std::int32_t;  // 0 = success
using PGPBool = std::uint8_t;   // one byte, 0 or 1
using PGPTime = std::uint32_t;  // seconds since 1970-01-01 UTC

// The SDK's range of error codes, both ends included.
inline constexpr SdkError kFirstSdkError = -11500;
inline constexpr SdkError kLastSdkError = -10500;

// The value that closes a variable list of option lists: pointer-sized, all bits set.
inline constexpr std::uintptr_t kOptionListEndValue = ~std::uintptr_t{0};
inline OptionListRef OptionListEnd() { return reinterpret_cast<OptionListRef>(kOptionListEndValue); }

// The version number a caller passes to PGPNewContext.
inline constexpr std::uint32_t kContextApiVersion = 0x01000000;

// Key-ID record: bytes 0-7 hold the OpenPGP key ID, the rest is zero.
struct KeyID {
  std::uint8_t bytes[36];
};
static_assert(sizeof(KeyID) == 36);

// Event types passed to an event handler during PGPEncode and PGPDecode.
inline constexpr std::int32_t kSignatureEvent = 12;
// The engine's own event types, numbered apart from the others.
inline constexpr std::int32_t kProgressEvent = 0x7A01;
inline constexpr std::int32_t kRecipientsEvent = 0x7A02;

// Values of EventSignatureData::keyValidity.
inline constexpr std::int32_t kValidityUnknown = 0;
inline constexpr std::int32_t kValidityInvalid = 1;
inline constexpr std::int32_t kValidityComplete = 3;

// Data of a signature event. On a 32-bit build the offsets are: key ID 0-35,
// signing key 36-39, checked 40, verified 41, creation time 52-55, hash
// algorithm 56-59 (after the fields of the contract, inside the event's room).
struct EventSignatureData {
  KeyID signingKeyID;
  KeyObjRef signingKey;  // null when the signer is not in the key set given
  PGPBool checked;
  PGPBool verified;
  PGPBool keyRevoked;
  PGPBool keyDisabled;
  PGPBool keyExpired;
  PGPBool keyMeetsValidityThreshold;
  std::int32_t keyValidity;
  PGPTime creationTime;
  std::int32_t hashAlgorithm;  // the OpenPGP number of the signature's hash, 0 when unknown
};

// Data of a progress event: bytes of input read so far, and the input's size
// (0 while unknown). The first event of a call has done 0; the last one, once
// the input is read, has done == total. Offsets: done 0-7, total 8-15.
struct EventProgressData {
  std::uint64_t done;
  std::uint64_t total;
};

// Data of a recipients event, told before a decode fails for want of a
// secret key: how many public-key recipients the message names, and the
// first key IDs of them (8 bytes each, zero for a hidden recipient).
// Offsets: count 0-3, key IDs from 4.
inline constexpr std::size_t kRecipientsEventKeyIDs = 7;
struct EventRecipientsData {
  std::uint32_t count;
  std::uint8_t keyIDs[kRecipientsEventKeyIDs][8];
};

// An event as handed to an event handler. On a 32-bit build the type is at
// offset 12 and the data starts at 16.
struct Event {
  std::uint32_t version;
  Event* nextEvent;
  void* job;
  std::int32_t type;
  union {
    EventSignatureData signatureData;
    EventProgressData progressData;
    EventRecipientsData recipientsData;
    std::uint8_t reserved[64];
  } data;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(EventSignatureData, signingKey) == 36);
static_assert(offsetof(EventSignatureData, checked) == 40);
static_assert(offsetof(EventSignatureData, verified) == 41);
static_assert(offsetof(EventSignatureData, creationTime) == 52);
static_assert(offsetof(EventSignatureData, hashAlgorithm) == 56);
static_assert(sizeof(EventSignatureData) <= 64);
static_assert(offsetof(EventProgressData, done) == 0);
static_assert(offsetof(EventProgressData, total) == 8);
static_assert(offsetof(EventRecipientsData, count) == 0);
static_assert(offsetof(EventRecipientsData, keyIDs) == 4);
static_assert(offsetof(Event, type) == 12);
static_assert(offsetof(Event, data) == 16);
#endif
static_assert(sizeof(EventProgressData) == 16);
static_assert(sizeof(EventRecipientsData) <= 64);

using EventHandler = SdkError (*)(ContextRef context, Event* event, void* userValue);

}  // namespace SdkAbi

// ---------------------------------------------------------------------------
// Entries that both generations export under the same name and shape.
// ---------------------------------------------------------------------------
#define SDK_ABI_COMMON_ENTRIES(X)                                                                              \
  X(PGPsdkInit, SdkError, (), ())                                                                              \
  X(PGPsdkCleanup, SdkError, (), ())                                                                           \
  X(PGPNewContext, SdkError, (std::uint32_t version, ContextRef * outContext), (version, outContext))          \
  X(PGPFreeContext, SdkError, (ContextRef context), (context))                                                 \
  X(PGPFreeData, SdkError, (void* block), (block))                                                             \
  X(PGPNewKeySet, SdkError, (ContextRef context, KeySetRef * outSet), (context, outSet))                       \
  X(PGPFreeKeySet, SdkError, (KeySetRef set), (set))                                                           \
  X(PGPCountKeys, SdkError, (KeySetRef set, std::uint32_t * outCount), (set, outCount))                        \
  X(PGPAddKeys, SdkError, (KeySetRef keysToAdd, KeySetRef target), (keysToAdd, target))                        \
  X(PGPCopyKeys, SdkError, (KeySetRef keys, KeyDBRef target, KeySetRef * outCopies), (keys, target, outCopies)) \
  X(PGPFreeKeyList, SdkError, (KeyListRef list), (list))                                                       \
  X(PGPNewKeyIter, SdkError, (KeyListRef list, KeyIterRef * outIter), (list, outIter))                         \
  X(PGPFreeKeyIter, SdkError, (KeyIterRef iter), (iter))                                                       \
  X(PGPKeyIterNext, SdkError, (KeyIterRef iter, KeyObjRef * outKey), (iter, outKey))                           \
  X(PGPKeyIterNextSubKey, SdkError, (KeyIterRef iter, KeyObjRef * outSubKey), (iter, outSubKey))               \
  X(PGPNewKeyDB, SdkError, (ContextRef context, KeyDBRef * outDB), (context, outDB))                           \
  X(PGPFreeKeyDB, SdkError, (KeyDBRef db), (db))                                                               \
  X(PGPPeekKeySetKeyDB, KeyDBRef, (KeySetRef set), (set))                                                      \
  X(PGPPeekKeyDBRootKeySet, KeySetRef, (KeyDBRef db), (db))                                                    \
  X(PGPNewKeyIterFromKeyDB, SdkError, (KeyDBRef db, KeyIterRef * outIter), (db, outIter))                      \
  X(PGPKeyIterNextKeyDBObj, SdkError, (KeyIterRef iter, std::int32_t kind, KeyObjRef * outObject),             \
    (iter, kind, outObject))                                                                                   \
  X(PGPGetKeyIDFromKey, SdkError, (KeyObjRef key, KeyID * outID), (key, outID))                                \
  X(PGPGetKeyIDFromSubKey, SdkError, (KeyObjRef subKey, KeyID * outID), (subKey, outID))                       \
  X(PGPGetSubKeyBoolean, SdkError, (KeyObjRef subKey, std::int32_t property, PGPBool * outValue),              \
    (subKey, property, outValue))                                                                              \
  X(PGPGetSubKeyNumber, SdkError, (KeyObjRef subKey, std::int32_t property, std::int32_t * outValue),          \
    (subKey, property, outValue))                                                                              \
  X(PGPGetSubKeyTime, SdkError, (KeyObjRef subKey, std::int32_t property, PGPTime * outValue),                 \
    (subKey, property, outValue))                                                                              \
  X(PGPGetYMDFromPGPTime, void,                                                                                \
    (PGPTime time, std::uint16_t * outYear, std::uint16_t * outMonth, std::uint16_t * outDay),                 \
    (time, outYear, outMonth, outDay))                                                                         \
  X(PGPCommitKeyRingChanges, SdkError, (KeySetRef set), (set))                                                 \
  X(PGPPropagateTrust, SdkError, (KeySetRef set), (set))                                                       \
  X(PGPCheckKeyRingSigs, SdkError,                                                                             \
    (KeySetRef keysToCheck, void* otherKeys, PGPBool checkAll, void* progressHandler, void* progressValue),    \
    (keysToCheck, otherKeys, checkAll, progressHandler, progressValue))                                        \
  X(PGPImport, SdkError, (ContextRef context, KeyDBRef * outDB, OptionListRef options, OptionListRef closing), \
    (context, outDB, options, closing))                                                                        \
  X(PGPExport, SdkError, (ContextRef context, OptionListRef options, OptionListRef closing),                   \
    (context, options, closing))                                                                               \
  X(PGPGenerateKey, SdkError,                                                                                  \
    (ContextRef context, KeyObjRef * outKey, OptionListRef options, OptionListRef closing),                    \
    (context, outKey, options, closing))                                                                       \
  X(PGPGenerateSubKey, SdkError,                                                                               \
    (ContextRef context, KeyObjRef * outSubKey, OptionListRef options, OptionListRef closing),                 \
    (context, outSubKey, options, closing))                                                                    \
  X(PGPNewFileSpecFromFullPath, SdkError, (ContextRef context, const char* path, FileSpecRef* outSpec),        \
    (context, path, outSpec))                                                                                  \
  X(PGPFreeFileSpec, SdkError, (FileSpecRef spec), (spec))                                                     \
  X(PGPGlobalRandomPoolAddKeystroke, std::int32_t, (std::int32_t key), (key))                                  \
  X(PGPGlobalRandomPoolMouseMoved, std::int32_t, (), ())                                                       \
  X(PGPGlobalRandomPoolGetEntropy, std::uint32_t, (), ())                                                      \
  X(PGPGetErrorString, SdkError, (SdkError code, std::uint32_t bufferSize, char* buffer),                      \
    (code, bufferSize, buffer))                                                                                \
  X(PGPNewOptionList, SdkError, (ContextRef context, OptionListRef * outList), (context, outList))             \
  X(PGPFreeOptionList, SdkError, (OptionListRef list), (list))                                                 \
  X(PGPOLastOption, OptionListRef, (ContextRef context), (context))                                            \
  SDK_ABI_OPTION_CONSTRUCTORS(X)

// Option constructors: each returns a new list holding one option.
#define SDK_ABI_OPTION_CONSTRUCTORS(X)                                                                         \
  X(PGPOInputFile, OptionListRef, (ContextRef context, FileSpecRef spec), (context, spec))                     \
  X(PGPOInputBuffer, OptionListRef, (ContextRef context, const void* data, std::uint32_t length),              \
    (context, data, length))                                                                                   \
  X(PGPOOutputFile, OptionListRef, (ContextRef context, FileSpecRef spec), (context, spec))                    \
  X(PGPOAllocatedOutputBuffer, OptionListRef,                                                                  \
    (ContextRef context, void** outBlock, std::uint32_t maxSize, std::uint32_t* outLength),                    \
    (context, outBlock, maxSize, outLength))                                                                   \
  X(PGPOEncryptToKeySet, OptionListRef, (ContextRef context, KeySetRef set), (context, set))                   \
  X(PGPOEventHandler, OptionListRef, (ContextRef context, EventHandler handler, void* userValue),              \
    (context, handler, userValue))                                                                             \
  X(PGPOArmorOutput, OptionListRef, (ContextRef context, PGPBool armor), (context, armor))                     \
  X(PGPOKeyDBRef, OptionListRef, (ContextRef context, KeyDBRef db), (context, db))                             \
  X(PGPOKeySetRef, OptionListRef, (ContextRef context, KeySetRef set), (context, set))                         \
  X(PGPOKeyGenParams, OptionListRef, (ContextRef context, std::int32_t algorithm, std::int32_t bits),          \
    (context, algorithm, bits))                                                                                \
  X(PGPOKeyGenName, OptionListRef, (ContextRef context, const void* name, std::uint32_t length),               \
    (context, name, length))                                                                                   \
  X(PGPOExpiration, OptionListRef, (ContextRef context, std::uint32_t expiration), (context, expiration))      \
  X(PGPOKeyGenMasterKey, OptionListRef, (ContextRef context, KeyObjRef masterKey), (context, masterKey))       \
  X(PGPOPreferredAlgorithms, OptionListRef,                                                                    \
    (ContextRef context, const std::int32_t* algorithms, std::uint32_t count), (context, algorithms, count))   \
  X(PGPOKeyGenFast, OptionListRef, (ContextRef context, PGPBool fast), (context, fast))                        \
  X(PGPOPassphraseBuffer, OptionListRef, (ContextRef context, const void* passphrase, std::uint32_t length),   \
    (context, passphrase, length))                                                                             \
  X(PGPOPassphrase, OptionListRef, (ContextRef context, const char* passphrase), (context, passphrase))        \
  X(PGPOCompression, OptionListRef, (ContextRef context, PGPBool compress), (context, compress))               \
  X(PGPOVersionString, OptionListRef, (ContextRef context, const char* version), (context, version))           \
  X(PGPOExportKeySet, OptionListRef, (ContextRef context, KeySetRef set), (context, set))                      \
  X(PGPOExportPrivateKeys, OptionListRef, (ContextRef context, PGPBool exportPrivate), (context, exportPrivate))

// Variadic entries common to both generations: fixed arguments, then option
// lists, then kOptionListEnd.
#define SDK_ABI_COMMON_VARIADIC_ENTRIES(X)                                                                     \
  X(PGPEncode, SdkError, (ContextRef context, ...), (context), context)                                        \
  X(PGPDecode, SdkError, (ContextRef context, ...), (context), context)                                        \
  X(PGPGetKeyEntropyNeeded, std::uint32_t, (ContextRef context, ...), (context), context)                      \
  X(PGPExportKeySet, SdkError, (KeySetRef set, ...), (set), set)                                               \
  X(PGPImportKeySet, SdkError, (ContextRef context, KeySetRef * outSet, ...), (context, outSet), outSet)       \
  X(PGPAddUserID, SdkError, (KeyObjRef key, const char* userID, ...), (key, userID), userID)                   \
  X(PGPAppendOptionList, SdkError, (OptionListRef list, ...), (list), list)                                    \
  X(PGPBuildOptionList, SdkError, (ContextRef context, OptionListRef * outList, ...), (context, outList),      \
    outList)                                                                                                   \
  X(PGPOSignWithKey, OptionListRef, (ContextRef context, KeyObjRef key, ...), (context, key), key)             \
  X(PGPODetachedSig, OptionListRef, (ContextRef context, ...), (context), context)

// ---------------------------------------------------------------------------
// Entries of the key-set generation only (library PGP_SDK).
// ---------------------------------------------------------------------------
#define SDK_ABI_KEYSET_ENTRIES(X)                                                                              \
  X(PGPNewSingletonKeySet, SdkError, (KeyObjRef key, KeySetRef * outSet), (key, outSet))                       \
  X(PGPOrderKeySet, SdkError, (KeySetRef set, std::int32_t order, KeyListRef * outList), (set, order, outList)) \
  X(PGPKeyIterNextUserID, SdkError, (KeyIterRef iter, KeyObjRef * outUserID), (iter, outUserID))               \
  X(PGPGetKeyBoolean, SdkError, (KeyObjRef key, std::int32_t property, PGPBool * outValue),                    \
    (key, property, outValue))                                                                                 \
  X(PGPGetKeyNumber, SdkError, (KeyObjRef key, std::int32_t property, std::int32_t * outValue),                \
    (key, property, outValue))                                                                                 \
  X(PGPGetKeyTime, SdkError, (KeyObjRef key, std::int32_t property, PGPTime * outValue),                       \
    (key, property, outValue))                                                                                 \
  X(PGPGetKeyPropertyBuffer, SdkError,                                                                         \
    (KeyObjRef key, std::int32_t property, std::uint32_t bufferSize, void* buffer, std::uint32_t* outLength),  \
    (key, property, bufferSize, buffer, outLength))                                                            \
  X(PGPGetUserIDStringBuffer, SdkError,                                                                        \
    (KeyObjRef userID, std::int32_t property, std::uint32_t bufferSize, char* buffer,                          \
     std::uint32_t* outLength),                                                                                \
    (userID, property, bufferSize, buffer, outLength))                                                         \
  X(PGPGetPrimaryUserIDNameBuffer, SdkError,                                                                   \
    (KeyObjRef key, std::uint32_t bufferSize, char* buffer, std::uint32_t* outLength),                         \
    (key, bufferSize, buffer, outLength))                                                                      \
  X(PGPRemoveUserID, SdkError, (KeyObjRef userID), (userID))                                                   \
  X(PGPSetPrimaryUserID, SdkError, (KeyObjRef userID), (userID))

#define SDK_ABI_KEYSET_VARIADIC_ENTRIES(X)

// ---------------------------------------------------------------------------
// Entries of the key-database generation only (library PGPSDK).
// ---------------------------------------------------------------------------
#define SDK_ABI_KEYDB_ENTRIES(X)                                                                               \
  X(PGPNewOneKeySet, SdkError, (KeyObjRef key, KeySetRef * outSet), (key, outSet))                             \
  X(PGPOrderKeySet, SdkError, (KeySetRef set, std::int32_t order, PGPBool reverse, KeyListRef * outList),      \
    (set, order, reverse, outList))                                                                            \
  X(PGPGetKeyDBObjBooleanProperty, SdkError, (KeyObjRef object, std::int32_t property, PGPBool * outValue),    \
    (object, property, outValue))                                                                              \
  X(PGPGetKeyDBObjNumericProperty, SdkError,                                                                   \
    (KeyObjRef object, std::int32_t property, std::int32_t * outValue), (object, property, outValue))          \
  X(PGPGetKeyDBObjTimeProperty, SdkError, (KeyObjRef object, std::int32_t property, PGPTime * outValue),       \
    (object, property, outValue))                                                                              \
  X(PGPGetKeyDBObjDataProperty, SdkError,                                                                      \
    (KeyObjRef object, std::int32_t property, void* buffer, std::uint32_t bufferSize,                          \
     std::uint32_t* outLength),                                                                                \
    (object, property, buffer, bufferSize, outLength))                                                         \
  X(PGPGetPrimaryUserIDName, SdkError,                                                                         \
    (KeyObjRef key, char* buffer, std::uint32_t bufferSize, std::uint32_t* outLength),                         \
    (key, buffer, bufferSize, outLength))                                                                      \
  X(PGPDeleteKeyDBObj, SdkError, (KeyObjRef object), (object))

#define SDK_ABI_KEYDB_VARIADIC_ENTRIES(X) \
  X(PGPSetPrimaryUserID, SdkError, (KeyObjRef userID, ...), (userID), userID)

// ---------------------------------------------------------------------------
// The random-data dialog library (PGPsdkUI).
// ---------------------------------------------------------------------------
#define SDK_ABI_DIALOG_ENTRIES(X)                 \
  X(PGPsdkUILibInit, SdkError, (), ())            \
  X(PGPsdkUILibCleanup, SdkError, (), ())         \
  X(PGPOUIParentWindowHandle, OptionListRef, (ContextRef context, std::uintptr_t window), (context, window))

#define SDK_ABI_DIALOG_VARIADIC_ENTRIES(X) \
  X(PGPCollectRandomDataDialog, SdkError, (ContextRef context, std::uint32_t neededBits, ...), \
    (context, neededBits), neededBits)

// Pointer types. Entries whose shape differs by generation get a suffix.
namespace SdkAbi {
#define SDK_ABI_DEFINE_FN(Name, Ret, Params, Args) using Name##_Fn = Ret(*) Params;
#define SDK_ABI_DEFINE_VARIADIC_FN(Name, Ret, Params, Args, Last) using Name##_Fn = Ret(*) Params;
SDK_ABI_COMMON_ENTRIES(SDK_ABI_DEFINE_FN)
SDK_ABI_COMMON_VARIADIC_ENTRIES(SDK_ABI_DEFINE_VARIADIC_FN)
SDK_ABI_DIALOG_ENTRIES(SDK_ABI_DEFINE_FN)
SDK_ABI_DIALOG_VARIADIC_ENTRIES(SDK_ABI_DEFINE_VARIADIC_FN)

namespace KeySet {
SDK_ABI_KEYSET_ENTRIES(SDK_ABI_DEFINE_FN)
SDK_ABI_KEYSET_VARIADIC_ENTRIES(SDK_ABI_DEFINE_VARIADIC_FN)
}  // namespace KeySet

namespace KeyDB {
SDK_ABI_KEYDB_ENTRIES(SDK_ABI_DEFINE_FN)
SDK_ABI_KEYDB_VARIADIC_ENTRIES(SDK_ABI_DEFINE_VARIADIC_FN)
}  // namespace KeyDB
#undef SDK_ABI_DEFINE_FN
#undef SDK_ABI_DEFINE_VARIADIC_FN
}  // namespace SdkAbi
