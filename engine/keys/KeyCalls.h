// The bodies of the key entries, one function per entry, with the entry's own
// parameters. They throw EngineError on failure; the export libraries run them
// in the entry guard. Every handle is checked (live, of an accepted kind, of
// an open database) before anything is done; out arguments must not be null
// and are cleared first, so a failed call leaves null handles behind.
//
// Ownership (see KeyDB.h and KeySets.h): sets, lists and iterators the caller
// receives are the caller's to free; keys, subkeys and user IDs belong to their
// database, and so does the root set. PGPFreeKeySet accepts a key, subkey or
// user ID and the root set and leaves them alone.
#pragma once

#include <cstdint>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/OptionListArgs.h"

namespace TarnwickEngine::KeyCalls {

using SdkAbi::ContextRef;
using SdkAbi::KeyDBRef;
using SdkAbi::KeyIterRef;
using SdkAbi::KeyListRef;
using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::OptionListRef;
using SdkAbi::PGPBool;
using SdkAbi::PGPTime;
using SdkAbi::SdkError;

// Key sets and databases ----------------------------------------------------

// A new empty database and the caller's set of all of it.
TARNWICK_ENGINE_API SdkError NewKeySet(ContextRef context, KeySetRef* outSet);
TARNWICK_ENGINE_API SdkError FreeKeySet(KeySetRef set);
TARNWICK_ENGINE_API SdkError CountKeys(KeySetRef set, std::uint32_t* outCount);
// Puts the keys of one set (public and secret parts) into the other's
// database; a listed target set takes them as members too.
TARNWICK_ENGINE_API SdkError AddKeys(KeySetRef keysToAdd, KeySetRef target);
// Copies the keys of a set into a database; the copies as a new set there.
TARNWICK_ENGINE_API SdkError CopyKeys(KeySetRef keys, KeyDBRef target, KeySetRef* outCopies);
// A set of the one key, on the key's database (PGPNewSingletonKeySet, PGPNewOneKeySet).
TARNWICK_ENGINE_API SdkError NewSingletonKeySet(KeyObjRef key, KeySetRef* outSet);

TARNWICK_ENGINE_API SdkError NewKeyDB(ContextRef context, KeyDBRef* outDB);
// Drops the caller's reference; the database lives on while sets hold it.
TARNWICK_ENGINE_API SdkError FreeKeyDB(KeyDBRef db);
TARNWICK_ENGINE_API KeyDBRef PeekKeySetKeyDB(KeySetRef set);
TARNWICK_ENGINE_API KeySetRef PeekKeyDBRootKeySet(KeyDBRef db);

// RNP checks signatures and settles validity when keys are imported, and the
// engine keeps no key ring on disk: these check their handles and succeed.
TARNWICK_ENGINE_API SdkError CheckKeyRingSigs(KeySetRef keysToCheck, void* otherKeys, PGPBool checkAll,
                                              void* progressHandler, void* progressValue);
TARNWICK_ENGINE_API SdkError PropagateTrust(KeySetRef set);
TARNWICK_ENGINE_API SdkError CommitKeyRingChanges(KeySetRef set);

// Lists and iterators ---------------------------------------------------------

// Orders: 1 the database's order, 2 by primary user ID (bytes) then key ID,
// 3 by key ID; reverse turns the order round (key-database generation).
TARNWICK_ENGINE_API SdkError OrderKeySet(KeySetRef set, std::int32_t order, bool reverse, KeyListRef* outList);
TARNWICK_ENGINE_API SdkError FreeKeyList(KeyListRef list);
TARNWICK_ENGINE_API SdkError NewKeyIter(KeyListRef list, KeyIterRef* outIter);
TARNWICK_ENGINE_API SdkError NewKeyIterFromKeyDB(KeyDBRef db, KeyIterRef* outIter);
TARNWICK_ENGINE_API SdkError FreeKeyIter(KeyIterRef iter);
// Each gives the next object, or null and kPGPError_EndOfIteration.
TARNWICK_ENGINE_API SdkError KeyIterNext(KeyIterRef iter, KeyObjRef* outKey);
TARNWICK_ENGINE_API SdkError KeyIterNextSubKey(KeyIterRef iter, KeyObjRef* outSubKey);
TARNWICK_ENGINE_API SdkError KeyIterNextUserID(KeyIterRef iter, KeyObjRef* outUserID);
// Kinds: 1 key, 2 subkey of the current key, 4 user ID of the current key.
TARNWICK_ENGINE_API SdkError KeyIterNextKeyDBObj(KeyIterRef iter, std::int32_t kind, KeyObjRef* outObject);

// Properties ----------------------------------------------------------------
// Numbers as engine/README.md lists them. Data properties write nothing past
// bufferSize: a buffer too small is kPGPError_BufferTooSmall with the length
// needed in *outLength (outLength may be null). Bytes (fingerprint, key ID)
// are written whole or not at all; a user ID's text is written without its
// NUL when only that fits, with it when there is room, and cut to the buffer
// when it does not fit (the length needed is then the text's plus one).

TARNWICK_ENGINE_API SdkError GetKeyBoolean(KeyObjRef key, std::int32_t property, PGPBool* outValue);
TARNWICK_ENGINE_API SdkError GetKeyNumber(KeyObjRef key, std::int32_t property, std::int32_t* outValue);
TARNWICK_ENGINE_API SdkError GetKeyTime(KeyObjRef key, std::int32_t property, PGPTime* outValue);
TARNWICK_ENGINE_API SdkError GetKeyPropertyBuffer(KeyObjRef key, std::int32_t property, std::uint32_t bufferSize,
                                                  void* buffer, std::uint32_t* outLength);
TARNWICK_ENGINE_API SdkError GetSubKeyBoolean(KeyObjRef subKey, std::int32_t property, PGPBool* outValue);
TARNWICK_ENGINE_API SdkError GetSubKeyNumber(KeyObjRef subKey, std::int32_t property, std::int32_t* outValue);
TARNWICK_ENGINE_API SdkError GetSubKeyTime(KeyObjRef subKey, std::int32_t property, PGPTime* outValue);
TARNWICK_ENGINE_API SdkError GetUserIDStringBuffer(KeyObjRef userID, std::int32_t property, std::uint32_t bufferSize,
                                                   char* buffer, std::uint32_t* outLength);

TARNWICK_ENGINE_API SdkError GetKeyDBObjBooleanProperty(KeyObjRef object, std::int32_t property, PGPBool* outValue);
TARNWICK_ENGINE_API SdkError GetKeyDBObjNumericProperty(KeyObjRef object, std::int32_t property,
                                                        std::int32_t* outValue);
TARNWICK_ENGINE_API SdkError GetKeyDBObjTimeProperty(KeyObjRef object, std::int32_t property, PGPTime* outValue);
TARNWICK_ENGINE_API SdkError GetKeyDBObjDataProperty(KeyObjRef object, std::int32_t property, void* buffer,
                                                     std::uint32_t bufferSize, std::uint32_t* outLength);

TARNWICK_ENGINE_API SdkError GetKeyIDFromKey(KeyObjRef key, SdkAbi::KeyID* outID);
TARNWICK_ENGINE_API SdkError GetKeyIDFromSubKey(KeyObjRef subKey, SdkAbi::KeyID* outID);

// The key's primary user ID: the one chosen with PGPSetPrimaryUserID while it
// is there, else RNP's. Its text (without NUL) must fit in bufferSize: if not,
// kPGPError_BufferTooSmall and *outLength = text length + 1; else the text,
// a NUL only if there is room, and *outLength = text length.
TARNWICK_ENGINE_API SdkError GetPrimaryUserIDName(KeyObjRef key, std::uint32_t bufferSize, char* buffer,
                                                  std::uint32_t* outLength);

// The UTC calendar date of a time; null outputs are skipped.
TARNWICK_ENGINE_API void GetYMDFromPGPTime(PGPTime time, std::uint16_t* outYear, std::uint16_t* outMonth,
                                           std::uint16_t* outDay) noexcept;

// Import and export ---------------------------------------------------------

// Input: PGPOInputBuffer or PGPOInputFile (armored or binary, not both in
// one input; public and secret keys; one or many). Empty input is
// kPGPError_EmptyInput, data without a key kPGPError_NotKeyData, a file
// that cannot be read kPGPError_FileOpenFailed.
TARNWICK_ENGINE_API SdkError ImportKeySet(ContextRef context, KeySetRef* outSet, const OptionListArgs& args);
TARNWICK_ENGINE_API SdkError Import(ContextRef context, KeyDBRef* outDB, OptionListRef options,
                                    OptionListRef closing);
// Output: PGPOAllocatedOutputBuffer or PGPOOutputFile (written whole or not
// at all); PGPOExportPrivateKeys (secret keys as
// they are stored, protected or not), PGPOArmorOutput (default armored),
// PGPOVersionString (the armor's Version header). PGPExport takes the set
// from PGPOExportKeySet.
TARNWICK_ENGINE_API SdkError ExportKeySet(KeySetRef set, const OptionListArgs& args);
TARNWICK_ENGINE_API SdkError Export(ContextRef context, OptionListRef options, OptionListRef closing);

// User IDs ------------------------------------------------------------------

// Certifies a new user ID with the key (SHA-256, no expiration, key flags
// certify and sign); PGPOPassphrase or PGPOPassphraseBuffer unlocks a
// protected key for it (wrong or missing: kPGPError_BadPassphrase).
TARNWICK_ENGINE_API SdkError AddUserID(KeyObjRef key, const char* userID, const OptionListArgs& args);
TARNWICK_ENGINE_API SdkError RemoveUserID(KeyObjRef userID);
// A user ID, a subkey or a key (with its subkeys) out of its database.
TARNWICK_ENGINE_API SdkError DeleteKeyDBObj(KeyObjRef object);
// Makes the user ID its key's primary one (see GetPrimaryUserIDName). A
// passphrase among the options (key-database generation) must unlock the key.
TARNWICK_ENGINE_API SdkError SetPrimaryUserID(KeyObjRef userID, const OptionListArgs& args);

}  // namespace TarnwickEngine::KeyCalls
