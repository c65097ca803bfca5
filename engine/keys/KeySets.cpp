/*
 * Resolves key sets to fingerprints and walks keys one at a time, asking the database again at
 * each step. Sets and iterators keep fingerprints instead of RNP key handles, so nothing held here
 * refers to a key that has since been deleted. NextKey must have returned a key before NextSubKey
 * or NextUserID can yield anything, because it fills the lists they walk.
 */
#include "engine/keys/KeySets.h"

#include <algorithm>

#include "engine/core/EngineError.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine {

KeySet::KeySet(bool root, std::weak_ptr<KeyDB> weak, KeyDBLease lease, std::optional<std::vector<std::string>> listed)
    : Object(ObjectKind::KeySet), root_(root), weak_(std::move(weak)), lease_(std::move(lease)),
      listed_(std::move(listed)) {}

std::shared_ptr<KeySet> KeySet::Root(const std::shared_ptr<KeyDB>& db) {
  return std::make_shared<KeySet>(true, db, KeyDBLease(), std::nullopt);
}

std::shared_ptr<KeySet> KeySet::Whole(KeyDBLease db) {
  // Taken while db still holds the database; the next statement moves the lease away.
  std::weak_ptr<KeyDB> weak = db.Get();
  return std::make_shared<KeySet>(false, std::move(weak), std::move(db), std::nullopt);
}

std::shared_ptr<KeySet> KeySet::Listed(KeyDBLease db, std::vector<std::string> fingerprints) {
  std::weak_ptr<KeyDB> weak = db.Get();
  return std::make_shared<KeySet>(false, std::move(weak), std::move(db), std::move(fingerprints));
}

std::shared_ptr<KeyDB> KeySet::Database() const {
  std::shared_ptr<KeyDB> db = weak_.lock();
  // The pointer can still lock after the database was closed, so both conditions are tested.
  Check(db != nullptr && db->IsOpen());
  return db;
}

std::vector<std::string> KeySet::Members() const {
  const std::shared_ptr<KeyDB> db = Database();
  // No list means the whole database, read afresh on each call. An empty list is a different case
  // and gives no members.
  if (!listed_) return db->PrimaryKeys();
  std::vector<std::string> members;
  for (const std::string& fingerprint : *listed_) {
    if (db->HasPrimaryKey(fingerprint)) members.push_back(fingerprint);
  }
  return members;
}

void KeySet::AddMembers(const std::vector<std::string>& fingerprints) {
  if (!listed_) return;
  for (const std::string& fingerprint : fingerprints) {
    // New fingerprints go to the end, keeping the order Members reports: {A, B} plus {B, C, C}
    // becomes {A, B, C}.
    if (std::find(listed_->begin(), listed_->end(), fingerprint) == listed_->end()) listed_->push_back(fingerprint);
  }
}

SdkAbi::KeyObjRef KeyIter::NextKey() {
  KeyDB& db = *db_.Get();
  // Reset before the search, so that once the keys run out the other two walks return null instead
  // of continuing on the previous key.
  current_.reset();
  subKeys_.clear();
  userIDs_.clear();
  nextSubKey_ = 0;
  nextUserID_ = 0;
  while (nextKey_ < keys_.size()) {
    // The index moves on before the checks, so a skipped key is not tried again. With A, B, C and
    // B deleted, the call after A returns C.
    const std::string& fingerprint = keys_[nextKey_++];
    if (!db.HasPrimaryKey(fingerprint)) continue;
    const Rnp::Key key = Rnp::Locate(db.Ffi(), fingerprint);
    if (key == nullptr) continue;
    subKeys_ = Rnp::SubKeyFingerprints(key.get());
    userIDs_ = Rnp::UserIDTexts(key.get());
    current_ = fingerprint;
    return db.KeyHandle(fingerprint);
  }
  return nullptr;
}

SdkAbi::KeyObjRef KeyIter::NextSubKey() {
  KeyDB& db = *db_.Get();
  if (!current_ || !db.HasPrimaryKey(*current_)) return nullptr;
  while (nextSubKey_ < subKeys_.size()) {
    const std::string& fingerprint = subKeys_[nextSubKey_++];
    // The list dates from NextKey, so a subkey removed since then has to be caught here.
    if (Rnp::Locate(db.Ffi(), fingerprint) == nullptr) continue;
    return db.SubKeyHandle(*current_, fingerprint);
  }
  return nullptr;
}

SdkAbi::KeyObjRef KeyIter::NextUserID() {
  KeyDB& db = *db_.Get();
  if (!current_ || !db.HasPrimaryKey(*current_)) return nullptr;
  const Rnp::Key key = Rnp::Locate(db.Ffi(), *current_);
  if (key == nullptr) return nullptr;
  while (nextUserID_ < userIDs_.size()) {
    const std::string& text = userIDs_[nextUserID_++];
    if (Rnp::FindUserID(key.get(), text) == nullptr) continue;
    return db.UserIDHandle(*current_, text);
  }
  return nullptr;
}

}  // namespace TarnwickEngine
