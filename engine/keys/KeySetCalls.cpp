// Key sets, databases, lists and iterators.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/KeyProperties.h"
#include "engine/core/Context.h"
#include "engine/core/EngineError.h"
#include "engine/core/Registry.h"
#include "engine/keys/KeyCalls.h"
#include "engine/keys/KeyDB.h"
#include "engine/keys/KeyObjects.h"
#include "engine/keys/KeySets.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::KeyCalls {
namespace {

// Called before anything that can fail, so the caller finds a null handle after an error and never
// a stale one.
template <class Handle>
void ClearOut(Handle* out) {
  Check(out != nullptr);
  *out = nullptr;
}

// Puts the keys (public parts, then secret parts where there are any) of one
// database into another; the keys keep their fingerprints. A primary user ID
// chosen in the source is chosen in the target too.
void TransferKeys(KeyDB& from, const std::vector<std::string>& fingerprints, KeyDB& to) {
  // Within one database there is nothing to move, and the keys would only be exported and imported
  // back into themselves.
  if (&from == &to) return;
  for (const std::string& fingerprint : fingerprints) {
    // A missing key throws here, and keys transferred before it stay in the target.
    const Rnp::Key key = Rnp::RequireKey(from.Ffi(), fingerprint);
    const Rnp::SecureBytes publicPart = Rnp::Export(key.get(), RNP_KEY_EXPORT_PUBLIC | RNP_KEY_EXPORT_SUBKEYS);
    // The public part goes first and alone, so each import holds keys of one kind only.
    to.ImportKeys(publicPart.data(), publicPart.size());
    if (Rnp::Flag(key.get(), rnp_key_have_secret)) {
      const Rnp::SecureBytes secretPart = Rnp::Export(key.get(), RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS);
      to.ImportKeys(secretPart.data(), secretPart.size());
    }
    const std::string chosen = from.ChosenPrimaryUserID(fingerprint);
    // Set only after the import, when the target has the key and its user IDs to choose from.
    if (!chosen.empty()) to.ChoosePrimaryUserID(fingerprint, chosen);
  }
}

// Takes fingerprints by value and returns them rearranged. The order of the database needs no key
// lookups; the other two read each key once, before sorting, and not at each comparison.
std::vector<std::string> Ordered(KeyDB& db, std::vector<std::string> fingerprints, std::int32_t order) {
  if (order == SdkAbi::kOrderAsInKeyDB) return fingerprints;
  // An unknown order is refused even for an empty list.
  Check(order == SdkAbi::kOrderByUserID || order == SdkAbi::kOrderByKeyID);
  // Sort keys: (primary user ID, key ID); std::string compares bytes unsigned.
  std::vector<std::tuple<std::string, std::string, std::string>> keyed;
  keyed.reserve(fingerprints.size());
  for (std::string& fingerprint : fingerprints) {
    const Rnp::Key key = Rnp::RequireKey(db.Ffi(), fingerprint);
    std::string userID =
        order == SdkAbi::kOrderByUserID ? EffectivePrimaryUserID(db, key.get(), fingerprint) : std::string();
    // For the order by key ID the first element is empty in every entry, so the key ID decides.
    // For the order by user ID it settles ties between equal names, and the fingerprint settles
    // what is left.
    keyed.emplace_back(std::move(userID), Rnp::KeyIDText(key.get()), std::move(fingerprint));
  }
  std::stable_sort(keyed.begin(), keyed.end());
  std::vector<std::string> result;
  result.reserve(keyed.size());
  for (auto& entry : keyed) result.push_back(std::move(std::get<2>(entry)));
  return result;
}

// A null handle from the iterator is its end and not a failure: the caller gets null together with
// kPGPError_EndOfIteration.
SdkError IterStep(KeyObjRef next, KeyObjRef* out) {
  *out = next;
  return next == nullptr ? kPGPError_EndOfIteration : kPGPError_NoError;
}

}  // namespace

SdkError NewKeySet(ContextRef context, KeySetRef* outSet) {
  ClearOut(outSet);
  // Called for its check alone; the context is not kept in the set.
  RequireContext(context);
  *outSet = Publish<KeySetRef>(KeySet::Whole(KeyDB::Create()));
  return kPGPError_NoError;
}

SdkError FreeKeySet(KeySetRef set) {
  const std::shared_ptr<Object> object =
      RequireObject(set, {ObjectKind::KeySet, ObjectKind::Key, ObjectKind::SubKey, ObjectKind::UserID});
  // A key object, or the root set, belongs to its database.
  const auto keySet = std::dynamic_pointer_cast<KeySet>(object);
  // Freeing one of these succeeds and changes nothing, and the handle stays valid until its
  // database withdraws it.
  if (keySet == nullptr || keySet->IsRoot()) return kPGPError_NoError;
  // Remove gives null if the handle has gone since it was looked up, for example freed by another
  // thread; that is an error, not a second success.
  Check(Registry::Global().Remove(HandleValue(set), KeySet::kKinds) != nullptr);
  return kPGPError_NoError;
}

SdkError CountKeys(KeySetRef set, std::uint32_t* outCount) {
  Check(outCount != nullptr);
  *outCount = 0;
  *outCount = static_cast<std::uint32_t>(Require<KeySet>(set)->Members().size());
  return kPGPError_NoError;
}

// Both sets are resolved before any key moves, so a bad target leaves everything as it was.
// Between sets of one database only the membership changes.
SdkError AddKeys(KeySetRef keysToAdd, KeySetRef target) {
  const auto source = Require<KeySet>(keysToAdd);
  const auto destination = Require<KeySet>(target);
  const std::vector<std::string> members = source->Members();
  const auto targetDB = destination->Database();
  TransferKeys(*source->Database(), members, *targetDB);
  // Last, because the keys must be in the target's database before the set lists them.
  destination->AddMembers(members);
  return kPGPError_NoError;
}

SdkError CopyKeys(KeySetRef keys, KeyDBRef target, KeySetRef* outCopies) {
  ClearOut(outCopies);
  const auto source = Require<KeySet>(keys);
  const auto targetDB = RequireKeyDB(target);
  const std::vector<std::string> members = source->Members();
  TransferKeys(*source->Database(), members, *targetDB);
  *outCopies = Publish<KeySetRef>(KeySet::Listed(KeyDBLease(targetDB), members));
  return kPGPError_NoError;
}

// The set names the key by fingerprint in the key's own database; nothing is copied.
SdkError NewSingletonKeySet(KeyObjRef key, KeySetRef* outSet) {
  ClearOut(outSet);
  const ResolvedKeyObject resolved = RequireKeyObject(key, {ObjectKind::Key});
  *outSet = Publish<KeySetRef>(
      KeySet::Listed(KeyDBLease(resolved.db), std::vector<std::string>{resolved.object->PrimaryFingerprint()}));
  return kPGPError_NoError;
}

SdkError NewKeyDB(ContextRef context, KeyDBRef* outDB) {
  ClearOut(outDB);
  RequireContext(context);
  const KeyDBLease lease = KeyDB::Create();
  // The lease is local to this call, so the caller's own hold is taken while it lasts. FreeKeyDB
  // gives that hold back.
  lease->HoldForCaller();
  *outDB = lease->Handle();
  return kPGPError_NoError;
}

SdkError FreeKeyDB(KeyDBRef db) {
  RequireKeyDB(db)->ReleaseForCaller();
  return kPGPError_NoError;
}

// Returns the existing handle and takes no hold for the caller, so it must not be balanced with
// FreeKeyDB.
KeyDBRef PeekKeySetKeyDB(KeySetRef set) { return Require<KeySet>(set)->Database()->Handle(); }

KeySetRef PeekKeyDBRootKeySet(KeyDBRef db) { return RequireKeyDB(db)->RootSetHandle(); }

SdkError CheckKeyRingSigs(KeySetRef keysToCheck, void* otherKeys, PGPBool, void*, void*) {
  Require<KeySet>(keysToCheck)->Database();
  // The second argument may be null; otherwise it must be a live key set or database.
  if (otherKeys != nullptr) {
    KeyDBOfObject(RequireObject(otherKeys, {ObjectKind::KeySet, ObjectKind::KeyDB}));
  }
  return kPGPError_NoError;
}

SdkError PropagateTrust(KeySetRef set) {
  Require<KeySet>(set)->Database();
  return kPGPError_NoError;
}

SdkError CommitKeyRingChanges(KeySetRef set) {
  Require<KeySet>(set)->Database();
  return kPGPError_NoError;
}

SdkError OrderKeySet(KeySetRef set, std::int32_t order, bool reverse, KeyListRef* outList) {
  ClearOut(outList);
  const auto keySet = Require<KeySet>(set);
  const auto db = keySet->Database();
  // Members are read once, so the list is a snapshot that later additions to the set do not reach.
  std::vector<std::string> ordered = Ordered(*db, keySet->Members(), order);
  // Reverses the finished order, ties included, and works for the database's own order too.
  if (reverse) std::reverse(ordered.begin(), ordered.end());
  *outList = Publish<KeyListRef>(std::make_shared<KeyList>(KeyDBLease(db), std::move(ordered)));
  return kPGPError_NoError;
}

SdkError FreeKeyList(KeyListRef list) {
  Check(Registry::Global().Remove(HandleValue(list), KeyList::kKinds) != nullptr);
  return kPGPError_NoError;
}

SdkError NewKeyIter(KeyListRef list, KeyIterRef* outIter) {
  ClearOut(outIter);
  const auto keyList = Require<KeyList>(list);
  // A list can outlast the closing of its database; an iterator is not started on one that is
  // closed.
  Check(keyList->Database()->IsOpen());
  *outIter = Publish<KeyIterRef>(
      std::make_shared<KeyIter>(KeyDBLease(keyList->Database().Get()), keyList->Fingerprints()));
  return kPGPError_NoError;
}

SdkError NewKeyIterFromKeyDB(KeyDBRef db, KeyIterRef* outIter) {
  ClearOut(outIter);
  const auto keyDB = RequireKeyDB(db);
  *outIter = Publish<KeyIterRef>(std::make_shared<KeyIter>(KeyDBLease(keyDB), keyDB->PrimaryKeys()));
  return kPGPError_NoError;
}

SdkError FreeKeyIter(KeyIterRef iter) {
  Check(Registry::Global().Remove(HandleValue(iter), KeyIter::kKinds) != nullptr);
  return kPGPError_NoError;
}

SdkError KeyIterNext(KeyIterRef iter, KeyObjRef* outKey) {
  ClearOut(outKey);
  // The iterator is resolved after the output is cleared, so a bad iterator handle also leaves
  // null.
  return IterStep(Require<KeyIter>(iter)->NextKey(), outKey);
}

SdkError KeyIterNextSubKey(KeyIterRef iter, KeyObjRef* outSubKey) {
  ClearOut(outSubKey);
  return IterStep(Require<KeyIter>(iter)->NextSubKey(), outSubKey);
}

SdkError KeyIterNextUserID(KeyIterRef iter, KeyObjRef* outUserID) {
  ClearOut(outUserID);
  return IterStep(Require<KeyIter>(iter)->NextUserID(), outUserID);
}

SdkError KeyIterNextKeyDBObj(KeyIterRef iter, std::int32_t kind, KeyObjRef* outObject) {
  ClearOut(outObject);
  const auto keyIter = Require<KeyIter>(iter);
  // All three kinds step the same iterator as the separate calls do, so the two styles can be
  // mixed. An unknown kind throws without moving it.
  switch (kind) {
    case SdkAbi::kObjectKindKey:
      return IterStep(keyIter->NextKey(), outObject);
    case SdkAbi::kObjectKindSubKey:
      return IterStep(keyIter->NextSubKey(), outObject);
    case SdkAbi::kObjectKindUserID:
      return IterStep(keyIter->NextUserID(), outObject);
    default:
      throw EngineError(kPGPError_BadParams);
  }
}

}  // namespace TarnwickEngine::KeyCalls
