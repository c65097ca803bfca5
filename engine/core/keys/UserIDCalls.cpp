// Adding, removing and choosing user IDs; deleting key objects.
#include <rnp/rnp_err.h>

#include <string>

#include "engine/core/EngineError.h"
#include "engine/core/ErrorCodes.h"
#include "engine/core/OptionList.h"
#include "engine/core/OptionLists.h"
#include "engine/core/keys/KeyCalls.h"
#include "engine/core/keys/KeyDB.h"
#include "engine/core/keys/KeyObjects.h"
#include "engine/core/keys/RnpSupport.h"

namespace TarnwickEngine::KeyCalls {
namespace {

// Certifications the engine makes: SHA-256, no expiration, and key flags
// certify (0x01) and sign (0x02) for the key they bind the user ID to.
constexpr const char* kCertificationHash = "SHA256";
constexpr std::uint8_t kCertifyAndSign = 0x03;

// The last passphrase option of either kind, or null.
const SecretBytes* FindPassphrase(const OptionSequence& options) {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->type == OptionType::Passphrase || it->type == OptionType::PassphraseBuffer) return it->As<SecretBytes>();
  }
  return nullptr;
}

Rnp::UnlockedKey Unlock(rnp_key_handle_t key, const SecretBytes* passphrase) {
  return Rnp::UnlockedKey(key, passphrase != nullptr ? passphrase->Data() : nullptr,
                          passphrase != nullptr ? passphrase->Size() : 0, passphrase != nullptr);
}

SdkError RemoveUserIDObject(const ResolvedKeyObject& resolved, KeyObjRef handle) {
  const Rnp::Key primary = resolved.object->LocatePrimary(resolved.db->Ffi());
  const Rnp::UserID uid = Rnp::FindUserID(primary.get(), resolved.object->UserIDText());
  Check(uid != nullptr);
  Rnp::Require(rnp_uid_remove(primary.get(), uid.get()));
  resolved.db->ForgetChosenPrimaryUserID(resolved.object->PrimaryFingerprint(), resolved.object->UserIDText());
  resolved.db->ForgetHandle(handle);
  return kPGPError_NoError;
}

}  // namespace

// The calls with option lists collect them first: the temporary lists among
// them are consumed however the call ends.
SdkError AddUserID(KeyObjRef key, const char* userID, const OptionListArgs& args) {
  const OptionSequence options = CollectOptions(args);
  const ResolvedKeyObject resolved = RequireKeyObject(key, {ObjectKind::Key});
  Check(userID != nullptr && userID[0] != '\0');
  const Rnp::Key primary = resolved.object->LocatePrimary(resolved.db->Ffi());
  Check(Rnp::Flag(primary.get(), rnp_key_have_secret), kPGPError_SecretKeyNotFound);
  // RNP refuses a user ID the key has already (and too long a one).
  Check(Rnp::FindUserID(primary.get(), userID) == nullptr);
  const Rnp::UnlockedKey unlocked = Unlock(primary.get(), FindPassphrase(options));
  Rnp::Require(rnp_key_add_uid(primary.get(), userID, kCertificationHash, 0, kCertifyAndSign, false),
               kPGPError_BadParams);
  return kPGPError_NoError;
}

SdkError RemoveUserID(KeyObjRef userID) {
  return RemoveUserIDObject(RequireKeyObject(userID, {ObjectKind::UserID}), userID);
}

SdkError DeleteKeyDBObj(KeyObjRef object) {
  const ResolvedKeyObject resolved =
      RequireKeyObject(object, {ObjectKind::Key, ObjectKind::SubKey, ObjectKind::UserID});
  switch (resolved.object->Kind()) {
    case ObjectKind::UserID:
      return RemoveUserIDObject(resolved, object);
    case ObjectKind::SubKey: {
      const Rnp::Key subKey = resolved.object->Locate(resolved.db->Ffi());
      Rnp::Require(rnp_key_remove(subKey.get(), RNP_KEY_REMOVE_PUBLIC | RNP_KEY_REMOVE_SECRET));
      resolved.db->ForgetHandle(object);
      return kPGPError_NoError;
    }
    default:
      resolved.db->RemoveKey(resolved.object->PrimaryFingerprint());
      return kPGPError_NoError;
  }
}

SdkError SetPrimaryUserID(KeyObjRef userID, const OptionListArgs& args) {
  const OptionSequence options = CollectOptions(args);
  const ResolvedKeyObject resolved = RequireKeyObject(userID, {ObjectKind::UserID});
  const Rnp::Key primary = resolved.object->LocatePrimary(resolved.db->Ffi());
  Check(Rnp::FindUserID(primary.get(), resolved.object->UserIDText()) != nullptr);
  // RNP 0.16 makes no second certification of a user ID its key has already,
  // so the choice is recorded in the database (it governs the primary user ID
  // the engine reports and the order by user ID). A passphrase given must
  // still be the key's: a caller learns of a wrong one here.
  if (const SecretBytes* passphrase = FindPassphrase(options);
      passphrase != nullptr && Rnp::Flag(primary.get(), rnp_key_have_secret)) {
    const Rnp::UnlockedKey unlocked = Unlock(primary.get(), passphrase);
  }
  resolved.db->ChoosePrimaryUserID(resolved.object->PrimaryFingerprint(), resolved.object->UserIDText());
  return kPGPError_NoError;
}

}  // namespace TarnwickEngine::KeyCalls
