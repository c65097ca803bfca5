// Adding, removing and choosing user IDs; deleting key objects.
#include <rnp/rnp_err.h>

#include <cstring>
#include <string>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/core/OptionList.h"
#include "engine/core/OptionLists.h"
#include "engine/keys/KeyCalls.h"
#include "engine/keys/KeyDB.h"
#include "engine/keys/KeyObjects.h"
#include "engine/keys/UserIDCertification.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::KeyCalls {
namespace {

// RNP's longest user ID (MAX_ID_LENGTH), which it refuses to certify beyond.
constexpr std::size_t kLongestUserID = 128;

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
  // RNP's own limit on a user ID's length.
  Check(std::strlen(userID) <= kLongestUserID);
  UserIDCertification::AddUserID(resolved.db->Ffi(), primary.get(), userID, FindPassphrase(options));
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
  // The choice goes into the key as a certification, so that exports carry
  // it. A key that cannot sign for it here (public only; protected and no
  // passphrase given) has it recorded in the database instead, where it
  // governs the primary user ID the engine reports and orders by. A
  // passphrase given must be the key's: a caller learns of a wrong one here.
  const SecretBytes* passphrase = FindPassphrase(options);
  if (UserIDCertification::WritePrimaryUserID(resolved.db->Ffi(), primary.get(), resolved.object->UserIDText(),
                                              passphrase)) {
    resolved.db->ForgetChosenPrimaryUserID(resolved.object->PrimaryFingerprint(),
                                           resolved.db->ChosenPrimaryUserID(resolved.object->PrimaryFingerprint()));
    return kPGPError_NoError;
  }
  if (passphrase != nullptr && UserIDCertification::HasUsableSecret(primary.get())) {
    const Rnp::UnlockedKey unlocked = Unlock(primary.get(), passphrase);
  }
  resolved.db->ChoosePrimaryUserID(resolved.object->PrimaryFingerprint(), resolved.object->UserIDText());
  return kPGPError_NoError;
}

}  // namespace TarnwickEngine::KeyCalls
