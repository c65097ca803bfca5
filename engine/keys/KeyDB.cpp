/*
 * Wraps one RNP key store and hands out registry handles for the keys, subkeys and user IDs in it.
 * Imported packets go into the ffi and their primary fingerprints into order_, which decides what
 * counts as a key of this database. Handles are published on first request and kept by name in
 * objects_, so that removing a key or closing the database can withdraw them. Leases decide how
 * long the database stays open; shared pointers decide how long its memory and the ffi last.
 */
#include "engine/keys/KeyDB.h"

#include <rnp/rnp_err.h>

#include <algorithm>
#include <cctype>
#include <span>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/core/Registry.h"
#include "engine/keys/KeyImportPackets.h"
#include "engine/keys/KeyObjects.h"
#include "engine/keys/KeySets.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine {
namespace {

constexpr char kKeyPrefix = 'K';
constexpr char kSubKeyPrefix = 'S';
constexpr char kUserIDPrefix = 'U';

// Builds the name an object has in objects_: K and the fingerprint for a key, S or U, the
// fingerprint, '/' and the detail for a subkey or user ID. The slash is there even for an empty
// user ID; RemoveKey depends on this layout.
std::string ObjectName(char prefix, const std::string& fingerprint, const std::string& detail = {}) {
  std::string name(1, prefix);
  name += fingerprint;
  if (!detail.empty() || prefix != kKeyPrefix) {
    name += '/';
    name += detail;
  }
  return name;
}

// The fingerprints that rnp_import_keys reports, in its order: the values of
// its "fingerprint" members. They are hex digits, so the text needs no JSON
// unescaping; RNP writes them in lower case.
std::vector<std::string> ReportedFingerprints(const std::string& report) {
  static const std::string kMember = "\"fingerprint\"";
  std::vector<std::string> fingerprints;
  std::size_t at = 0;
  while ((at = report.find(kMember, at)) != std::string::npos) {
    at += kMember.size();
    const std::size_t open = report.find('"', at);
    if (open == std::string::npos) break;
    const std::size_t close = report.find('"', open + 1);
    if (close == std::string::npos) break;
    std::string fingerprint = report.substr(open + 1, close - open - 1);
    // Fingerprints are compared as plain strings, and PrimaryOf returns this spelling for a
    // primary key but RNP's own for a subkey's primary. Two spellings would list one key twice.
    std::transform(fingerprint.begin(), fingerprint.end(), fingerprint.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    fingerprints.push_back(std::move(fingerprint));
    at = close + 1;
  }
  return fingerprints;
}

// The primary key a reported key belongs to (itself for a primary), or empty
// for a subkey whose primary key is not in the ffi.
std::string PrimaryOf(rnp_ffi_t ffi, const std::string& fingerprint) {
  const Rnp::Key key = Rnp::Locate(ffi, fingerprint);
  if (key == nullptr) return {};
  if (Rnp::Flag(key.get(), rnp_key_is_primary)) return fingerprint;
  char* text = nullptr;
  const rnp_result_t result = rnp_key_get_primary_fprint(key.get(), &text);
  return Rnp::TakeString(result, text);
}

}  // namespace

KeyDB::KeyDB() : Object(ObjectKind::KeyDB), ffi_(Rnp::NewFfi()) {}

// Close does nothing if the last lease has already closed the database. The ffi is destroyed only
// here, so it stays valid for whoever still holds a closed database.
KeyDB::~KeyDB() {
  Close();
  rnp_ffi_destroy(ffi_);
}

KeyDBLease KeyDB::Create() {
  std::shared_ptr<KeyDB> db(new KeyDB());
  // The lease first: should publishing fail half-way, dropping it takes out
  // whatever was published.
  db->leases_ = 1;
  KeyDBLease lease;
  // Set directly, because the constructor that takes a database would add a second lease, and the
  // database would stay open after this one is dropped.
  lease.db_ = db;
  db->handle_ = Publish<SdkAbi::KeyDBRef>(db);
  db->rootSet_ = Publish<SdkAbi::KeySetRef>(KeySet::Root(db));
  return lease;
}

// The caller's reference counts as one lease, and there is at most one. With one set also holding
// a lease the count is 2, so the caller's release leaves the database open.
void KeyDB::HoldForCaller() {
  Check(open_ && !heldByCaller_);
  AddLease();
  heldByCaller_ = true;
}

void KeyDB::ReleaseForCaller() {
  Check(heldByCaller_);
  heldByCaller_ = false;
  // Last, since it closes the database when no other lease is left.
  DropLease();
}

void KeyDB::AddLease() {
  Check(open_);
  ++leases_;
}

void KeyDB::DropLease() noexcept {
  // Only the step from 1 to 0 closes; a count already at 0 is left alone instead of wrapping or
  // going negative.
  if (leases_ > 0 && --leases_ == 0) Close();
}

void KeyDB::Close() noexcept {
  if (!open_) return;
  // Cleared before anything is removed, so that a removal that leads back to Close returns at
  // once, and no new lease or handle can be had meanwhile.
  open_ = false;
  // Each object leaves the registry and is dropped once Remove has returned,
  // outside the registry's lock. Whoever closes holds this database, so it
  // outlives the removal of its own handle.
  Registry& registry = Registry::Global();
  for (const auto& [name, handle] : objects_) registry.Remove(HandleValue(handle), KeyObject::kKinds);
  objects_.clear();
  if (rootSet_ != nullptr) registry.Remove(HandleValue(rootSet_), KeySet::kKinds);
  if (handle_ != nullptr) registry.Remove(HandleValue(handle_), KeyDB::kKinds);
}

std::vector<std::string> KeyDB::ImportKeys(const std::uint8_t* data, std::size_t length) {
  Check(open_);
  // RNP 0.16 corrupts its state on an empty input, and prints on the standard
  // error for input it cannot read: it gets checked packets only.
  const KeyImport::KeyPackets packets(data, length);
  std::vector<std::string> primaries;
  for (std::size_t run = 0; run < packets.Runs(); ++run) {
    const std::span<const std::uint8_t> keys = packets.Run(run);
    rnp_input_t rawInput = nullptr;
    // The false tells RNP not to copy the octets, so packets must outlive the input; it does,
    // being declared first.
    Rnp::Require(rnp_input_from_memory(&rawInput, keys.data(), keys.size(), false), kPGPError_OutOfMemory);
    const Rnp::Input input(rawInput);
    char* report = nullptr;
    const rnp_result_t result =
        rnp_import_keys(ffi_, input.get(), RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS, &report);
    const std::string reported = Rnp::TakeString(result, report);
    Check(result == RNP_SUCCESS, kPGPError_NotKeyData);
    for (const std::string& fingerprint : ReportedFingerprints(reported)) {
      std::string primary = PrimaryOf(ffi_, fingerprint);
      // A primary key reported with two subkeys gives its own fingerprint three times and is
      // listed once. Subkeys without their primary key are passed over, and input with nothing
      // else ends as kPGPError_NotKeyData below.
      if (primary.empty() || std::find(primaries.begin(), primaries.end(), primary) != primaries.end()) continue;
      primaries.push_back(std::move(primary));
    }
  }
  Check(!primaries.empty(), kPGPError_NotKeyData);
  // Done after the last run, so a run that RNP refuses leaves order_ as it was. A key already
  // listed keeps its place but is still among the fingerprints returned.
  for (const std::string& primary : primaries) AddPrimaryKey(primary);
  return primaries;
}

void KeyDB::AddPrimaryKey(const std::string& fingerprint) {
  Check(open_);
  if (!HasPrimaryKey(fingerprint)) order_.push_back(fingerprint);
}

bool KeyDB::HasPrimaryKey(const std::string& fingerprint) const {
  return std::find(order_.begin(), order_.end(), fingerprint) != order_.end();
}

// Does nothing for a fingerprint not in order_. The argument must not refer to a string inside
// order_, because it is read again after the erase.
void KeyDB::RemoveKey(const std::string& fingerprint) noexcept {
  const auto inOrder = std::find(order_.begin(), order_.end(), fingerprint);
  if (inOrder == order_.end()) return;
  order_.erase(inOrder);
  if (Rnp::Key key = Rnp::Locate(ffi_, fingerprint)) {
    rnp_key_remove(key.get(), RNP_KEY_REMOVE_PUBLIC | RNP_KEY_REMOVE_SECRET | RNP_KEY_REMOVE_SUBKEYS);
  }
  chosenPrimary_.erase(fingerprint);
  // Every object of the key: its own name, and the names of its subkeys and
  // user IDs, which all start with a prefix, the fingerprint and '/'.
  for (auto it = objects_.begin(); it != objects_.end();) {
    const std::string& name = it->first;
    // Position 1 skips the prefix letter. With a 40-digit fingerprint, a key's name is 41
    // characters long, and a subkey's or user ID's has its slash at index 41. Testing for the end
    // or the slash keeps out a longer fingerprint that starts with the same digits.
    const bool ofKey = name.compare(1, fingerprint.size(), fingerprint) == 0 &&
                       (name.size() == fingerprint.size() + 1 || name[fingerprint.size() + 1] == '/');
    if (!ofKey) {
      ++it;
      continue;
    }
    Registry::Global().Remove(HandleValue(it->second), KeyObject::kKinds);
    it = objects_.erase(it);
  }
}

// Gives the same handle for a key each time until the key is removed or the handle forgotten. A
// key that is in the ffi but not in order_ gets none.
SdkAbi::KeyObjRef KeyDB::KeyHandle(const std::string& fingerprint) {
  Check(open_ && HasPrimaryKey(fingerprint));
  const std::string name = ObjectName(kKeyPrefix, fingerprint);
  if (const auto found = objects_.find(name); found != objects_.end()) return found->second;
  Rnp::RequireKey(ffi_, fingerprint);
  const auto handle = Publish<SdkAbi::KeyObjRef>(std::make_shared<KeyObject>(ObjectKind::Key, weak_from_this(),
                                                                              fingerprint, std::string()));
  // The handle is now in the registry but not yet in objects_, where Close and RemoveKey look for
  // handles to withdraw. The guard covers a throw from emplace, until Keep.
  PendingHandle pending(HandleValue(handle), KeyObject::kKinds);
  objects_.emplace(name, handle);
  pending.Keep();
  return handle;
}

SdkAbi::KeyObjRef KeyDB::SubKeyHandle(const std::string& primaryFingerprint, const std::string& subKeyFingerprint) {
  Check(open_ && HasPrimaryKey(primaryFingerprint));
  const std::string name = ObjectName(kSubKeyPrefix, primaryFingerprint, subKeyFingerprint);
  if (const auto found = objects_.find(name); found != objects_.end()) return found->second;
  const Rnp::Key primary = Rnp::RequireKey(ffi_, primaryFingerprint);
  const std::vector<std::string> subKeys = Rnp::SubKeyFingerprints(primary.get());
  // Without this, a subkey of another key could get a handle under this primary key.
  Check(std::find(subKeys.begin(), subKeys.end(), subKeyFingerprint) != subKeys.end());
  const auto handle = Publish<SdkAbi::KeyObjRef>(
      std::make_shared<KeyObject>(ObjectKind::SubKey, weak_from_this(), primaryFingerprint, subKeyFingerprint));
  PendingHandle pending(HandleValue(handle), KeyObject::kKinds);
  objects_.emplace(name, handle);
  pending.Keep();
  return handle;
}

SdkAbi::KeyObjRef KeyDB::UserIDHandle(const std::string& primaryFingerprint, const std::string& userID) {
  Check(open_ && HasPrimaryKey(primaryFingerprint));
  // The text itself identifies the user ID, so equal user IDs on one key share a handle. It may
  // contain slashes, since RemoveKey looks only at the one right after the fingerprint.
  const std::string name = ObjectName(kUserIDPrefix, primaryFingerprint, userID);
  if (const auto found = objects_.find(name); found != objects_.end()) return found->second;
  const Rnp::Key primary = Rnp::RequireKey(ffi_, primaryFingerprint);
  Check(Rnp::FindUserID(primary.get(), userID) != nullptr);
  const auto handle = Publish<SdkAbi::KeyObjRef>(
      std::make_shared<KeyObject>(ObjectKind::UserID, weak_from_this(), primaryFingerprint, userID));
  PendingHandle pending(HandleValue(handle), KeyObject::kKinds);
  objects_.emplace(name, handle);
  pending.Keep();
  return handle;
}

// Searches by value, since objects_ is ordered by name. A handle that is not in objects_ is
// ignored and stays in the registry; the key material in the ffi is not touched.
void KeyDB::ForgetHandle(SdkAbi::KeyObjRef handle) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if (it->second != handle) continue;
    objects_.erase(it);
    Registry::Global().Remove(HandleValue(handle), KeyObject::kKinds);
    return;
  }
}

std::string KeyDB::ChosenPrimaryUserID(const std::string& fingerprint) const {
  const auto found = chosenPrimary_.find(fingerprint);
  return found == chosenPrimary_.end() ? std::string() : found->second;
}

// Replaces an earlier choice. The choice lives only in this map: nothing is written to the key in
// RNP, and whether the key has this user ID is not checked here.
void KeyDB::ChoosePrimaryUserID(const std::string& fingerprint, const std::string& userID) {
  chosenPrimary_[fingerprint] = userID;
}

void KeyDB::ForgetChosenPrimaryUserID(const std::string& fingerprint, const std::string& userID) {
  const auto found = chosenPrimary_.find(fingerprint);
  // The text must match, so that forgetting one user ID does not undo the choice of another.
  if (found != chosenPrimary_.end() && found->second == userID) chosenPrimary_.erase(found);
}

KeyDBLease::KeyDBLease(std::shared_ptr<KeyDB> db) : db_(std::move(db)) {
  Check(db_ != nullptr);
  // If this throws because the database is closed, the destructor does not run, so no lease is
  // dropped that was never added.
  db_->AddLease();
}

KeyDBLease::~KeyDBLease() {
  // A lease that was moved from holds no database. Otherwise db_ still owns the database during
  // the call, so it survives its own Close.
  if (db_ != nullptr) db_->DropLease();
}

KeyDBLease& KeyDBLease::operator=(KeyDBLease&& other) noexcept {
  if (this != &other) {
    // The other lease's count moves over with its pointer, so only the old one is dropped. If both
    // are on the same database, the count goes from 2 to 1 and it stays open.
    if (db_ != nullptr) db_->DropLease();
    db_ = std::move(other.db_);
    other.db_ = nullptr;
  }
  return *this;
}

std::shared_ptr<KeyDB> RequireKeyDB(SdkAbi::KeyDBRef handle) {
  std::shared_ptr<KeyDB> db = Require<KeyDB>(handle);
  // Close clears open_ before it removes the handle, so a lookup in between still finds the
  // database and is refused here.
  Check(db->IsOpen());
  return db;
}

std::shared_ptr<KeyDB> KeyDBOfObject(const ObjectRef& object) {
  Check(object != nullptr);
  std::shared_ptr<KeyDB> db;
  if (auto asDB = std::dynamic_pointer_cast<KeyDB>(object)) {
    db = std::move(asDB);
  } else if (auto set = std::dynamic_pointer_cast<KeySet>(object)) {
    db = set->Database();
  } else if (auto list = std::dynamic_pointer_cast<KeyList>(object)) {
    db = list->Database().Get();
  } else if (auto iter = std::dynamic_pointer_cast<KeyIter>(object)) {
    db = iter->Database().Get();
  } else if (auto key = std::dynamic_pointer_cast<KeyObject>(object)) {
    db = key->Database();
  }
  // Also catches an object of a kind not tried above, which leaves db null.
  Check(db != nullptr && db->IsOpen());
  return db;
}

KeyInDB PrimaryKeyOfObject(const ObjectRef& object) {
  const auto key = std::dynamic_pointer_cast<KeyObject>(object);
  Check(key != nullptr && key->Kind() == ObjectKind::Key);
  std::shared_ptr<KeyDB> db = key->Database();
  // The object can outlast its key while someone holds a reference to it, so the key must still be
  // listed.
  Check(db->HasPrimaryKey(key->PrimaryFingerprint()));
  return KeyInDB{std::move(db), key->PrimaryFingerprint()};
}

}  // namespace TarnwickEngine
