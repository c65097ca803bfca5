// The objects behind key, subkey and user-ID handles. Each names its thing in
// its database (primary fingerprint; subkey fingerprint or user-ID bytes) and
// holds the database weakly: it belongs to the database, which publishes it
// and takes it out of the registry again (KeyDB.h).
#pragma once

#include <memory>
#include <string>

#include "engine/core/EngineApi.h"
#include "engine/core/Object.h"
#include "engine/keys/KeyDB.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API KeyObject final : public Object {
 public:
  static constexpr KindSet kKinds{ObjectKind::Key, ObjectKind::SubKey, ObjectKind::UserID};

  // detail: the subkey's fingerprint (SubKey), the user ID's bytes (UserID),
  // empty for a primary key.
  KeyObject(ObjectKind kind, std::weak_ptr<KeyDB> db, std::string primaryFingerprint, std::string detail)
      : Object(kind), db_(std::move(db)), primary_(std::move(primaryFingerprint)), detail_(std::move(detail)) {}

  // The open database; kPGPError_BadParams once it is gone.
  std::shared_ptr<KeyDB> Database() const;

  const std::string& PrimaryFingerprint() const noexcept { return primary_; }
  const std::string& SubKeyFingerprint() const noexcept { return detail_; }
  const std::string& UserIDText() const noexcept { return detail_; }

  // The RNP key this object stands for: the primary key for a key or a user
  // ID, the subkey for a subkey. kPGPError_BadParams when it is not there.
  Rnp::Key Locate(rnp_ffi_t ffi) const;
  Rnp::Key LocatePrimary(rnp_ffi_t ffi) const;

 private:
  std::weak_ptr<KeyDB> db_;
  std::string primary_;
  std::string detail_;
};

// The live key object behind a handle if it is of one of the kinds accepted,
// with its open database; kPGPError_BadParams otherwise.
struct ResolvedKeyObject {
  std::shared_ptr<KeyObject> object;
  std::shared_ptr<KeyDB> db;
};
TARNWICK_ENGINE_API ResolvedKeyObject RequireKeyObject(SdkAbi::KeyObjRef handle, KindSet accepted);

// The primary key's primary user ID as the engine reports it: the one chosen
// with PGPSetPrimaryUserID while the key still has it (a key whose secret
// was not at hand to certify the choice), else the key's own
// (SelfSignatures::PrimaryUserID).
// Empty for a key without user IDs.
std::string EffectivePrimaryUserID(const KeyDB& db, rnp_key_handle_t primary, const std::string& fingerprint);

}  // namespace TarnwickEngine
