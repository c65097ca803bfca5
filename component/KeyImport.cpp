/*
 * Reads key texts into one SDK key set owned by the caller, and finds a first key in such a set.
 * ImportKeys imports the buffers one by one, gathers their keys in a result set or database, has
 * the signatures checked and hands the set over. GetFirstKey does this for a single buffer and
 * then takes the first key in user ID order. ReleaseImportedKeySet is the counterpart that frees a
 * set together with its database, if it has one.
 */
#include "component/KeyImport.h"

#include "component/CallScope.h"
#include "component/SdkHandles.h"
#include "engine/abi/KeyProperties.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;


// Key-database generation: the imported database's first key is copied into
// the result database.
SdkError CopyFirstKey(KeyDBRef imported, KeyDBRef result) {
  KeySetHandle copied;
  KeySetHandle oneKey;
  KeyIterHandle iter;  // released first, then the one-key set, then the copies
  SdkError error = PGPNewKeyIterFromKeyDB(imported, iter.Out());
  if (error != 0) return error;
  KeyObjRef key = nullptr;
  error = PGPKeyIterNextKeyDBObj(iter.Get(), SdkAbi::kObjectKindKey, &key);
  if (error != 0) return error;
  error = PGPNewSingletonKeySet(key, oneKey.Out());
  if (error != 0) return error;
  // Only this one key reaches the result: a text with three keys adds one here, while the key-set
  // generation adds the whole imported set.
  return PGPCopyKeys(oneKey.Get(), result, copied.Out());
}

}  // namespace

void ReleaseImportedKeySet(KeySetRef KeySet) {
  if (KeySet == nullptr) return;
  // The database has to be looked up before the set is freed, because the set is the only way to
  // it.
  const KeyDBRef database = KeySetApi() ? nullptr : PGPPeekKeySetKeyDB(KeySet);
  PGPFreeKeySet(KeySet);
  if (database != nullptr) PGPFreeKeyDB(database);
}

bool ImportKeys(ContextRef Context, const std::vector<const std::uint8_t*>& Buffers,
                const std::vector<std::uint32_t>& Lengths, KeySetRef& KeySet) {
  return Call([&] {
    if (Buffers.size() != Lengths.size()) return Fail(Codes::kPGPError_BadParams, "buffers and lengths differ in number");
    // A failure from here on leaves the caller with null and nothing to release.
    KeySet = nullptr;
    const bool keySets = KeySetApi();
    KeySetHandle resultSet;
    KeyDBHandle resultDB;
    // Only the handle of the current generation is filled; the other stays empty to the end.
    if (Failed(keySets ? PGPNewKeySet(Context, resultSet.Out()) : PGPNewKeyDB(Context, resultDB.Out()))) return false;

    for (std::size_t i = 0; i < Buffers.size(); ++i) {
      KeyDBHandle importedDB;
      KeySetHandle importedSet;
      OptionListHandle input;  // released before what was imported with it
      if (Failed(PGPBuildOptionList(Context, input.Out(), {PGPOInputBuffer(Context, Buffers[i], Lengths[i])}))) {
        return false;
      }
      if (keySets) {
        if (Failed(PGPImportKeySet(Context, importedSet.Out(), {input.Get()}))) return false;
        if (Failed(PGPAddKeys(importedSet.Get(), resultSet.Get()))) return false;
      } else {
        if (Failed(PGPImport(Context, importedDB.Out(), input.Get()))) return false;
        if (Failed(CopyFirstKey(importedDB.Get(), resultDB.Get()))) return false;
      }
    }

    KeySetRef set = nullptr;
    if (keySets) {
      set = resultSet.Get();
      // Signatures are checked before trust is propagated, since trust builds on signatures found
      // valid.
      PGPCheckKeyRingSigs(set, set, true);
      PGPPropagateTrust(set);
      PGPCommitKeyRingChanges(set);
    } else {
      set = PGPPeekKeyDBRootKeySet(resultDB.Get());
      PGPCheckKeyRingSigs(set, resultDB.Get(), true);
    }
    std::uint32_t count = 0;
    PGPCountKeys(set, &count);
    if (count == 0) {
      return Fail(Buffers.empty() ? Codes::kPGPError_PublicKeyNotFound : Codes::kPGPError_CorruptData,
                  Buffers.empty() ? "no key text is given" : "the key text holds no key");
    }

    // The set (and the database behind it) now belongs to the caller.
    resultSet.Detach();
    resultDB.Detach();
    KeySet = set;
    return true;
  });
}

bool GetFirstKey(ContextRef Context, const std::uint8_t* Buffer, std::uint32_t Length, KeySetRef& KeySet,
                 KeyObjRef& Key) {
  return Call([&] {
    Key = nullptr;
    // The caller owns KeySet as soon as this succeeds, even if a later step returns false, and
    // must keep it for as long as it uses Key.
    if (!ImportKeys(Context, {Buffer}, {Length}, KeySet)) return false;
    KeyListHandle list;
    KeyIterHandle iter;  // released before the list
    if (Failed(PGPOrderKeySet(KeySet, SdkAbi::kOrderByUserID, list.Out()))) return false;
    if (Failed(PGPNewKeyIter(list.Get(), iter.Out()))) return false;
    const SdkError next = KeySetApi() ? PGPKeyIterNext(iter.Get(), &Key)
                                      : PGPKeyIterNextKeyDBObj(iter.Get(), SdkAbi::kObjectKindKey, &Key);
    // Whether Key was filled decides, not the error code; the SDK's code is reported if there is
    // one.
    if (Key == nullptr) return Fail(next != 0 ? next : Codes::kPGPError_ItemNotFound, "the key text holds no key");
    return true;
  });
}

}  // namespace Tarnwick
