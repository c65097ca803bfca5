/*
 * Turns a handle into a live key object, its open database and, through that database's RNP
 * handle, the RNP key, failing at the first of these that is gone.
 */
#include "engine/keys/KeyObjects.h"

#include "engine/core/EngineError.h"
#include "engine/core/Registry.h"
#include "engine/keys/SelfSignatures.h"

namespace TarnwickEngine {

std::shared_ptr<KeyDB> KeyObject::Database() const {
  std::shared_ptr<KeyDB> db = db_.lock();
  // A closed database can still be locked while someone shares it, so being open is checked as
  // well.
  Check(db != nullptr && db->IsOpen());
  return db;
}

Rnp::Key KeyObject::LocatePrimary(rnp_ffi_t ffi) const { return Rnp::RequireKey(ffi, primary_); }

Rnp::Key KeyObject::Locate(rnp_ffi_t ffi) const {
  return Kind() == ObjectKind::SubKey ? Rnp::RequireKey(ffi, detail_) : LocatePrimary(ffi);
}

ResolvedKeyObject RequireKeyObject(SdkAbi::KeyObjRef handle, KindSet accepted) {
  auto object = std::dynamic_pointer_cast<KeyObject>(RequireObject(handle, accepted));
  Check(object != nullptr);
  // The shared pointer in the result keeps the database alive while the caller works.
  std::shared_ptr<KeyDB> db = object->Database();
  return ResolvedKeyObject{std::move(object), std::move(db)};
}

std::string EffectivePrimaryUserID(const KeyDB& db, rnp_key_handle_t primary, const std::string& fingerprint) {
  std::string chosen = db.ChosenPrimaryUserID(fingerprint);
  if (!chosen.empty() && Rnp::FindUserID(primary, chosen) != nullptr) return chosen;
  return SelfSignatures::PrimaryUserID(primary);
}

}  // namespace TarnwickEngine
