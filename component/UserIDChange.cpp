/*
 * Gives the first key of a key pair text a single user ID. The text is imported into a key set,
 * the set is ordered into a list, an iterator is moved to the first key, SetOnlyUserID() edits the
 * user IDs there, and the set is exported again. KeySetApi() chooses between two families of SDK
 * calls, and the import and the step to the key must use the same one. KeyPair is assigned only
 * from a finished export, so an earlier failure leaves it untouched.
 */
#include "component/UserIDChange.h"

#include <cstring>
#include <utility>
#include <vector>

#include "component/CallScope.h"
#include "component/Counts.h"
#include "component/KeyExport.h"
#include "component/SdkHandles.h"
#include "engine/abi/KeyProperties.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;

constexpr std::uint32_t kUserIDBufferSize = 256;

std::string UserIDText(KeyObjRef userID) {
  char buffer[kUserIDBufferSize] = {};
  std::uint32_t length = 0;
  PGPGetUserIDStringBuffer(userID, SdkAbi::KeySet::kUserIDPropertyName, kUserIDBufferSize, buffer, &length);
  // strnlen stops at the first NUL or after 256 bytes, so a text filling the whole buffer without
  // a terminator is not read past its end.
  return std::string(buffer, strnlen(buffer, kUserIDBufferSize));
}

// Keeps or adds NewUserID on the key and removes every other user ID of it.
void SetOnlyUserID(ContextRef context, KeyIterRef iter, KeyObjRef key, const std::string& passphrase,
                   const std::string& newUserID) {
  OptionListHandle passphraseList;
  PGPBuildOptionList(context, passphraseList.Out(), {PGPOPassphrase(context, passphrase.c_str())});
  // The old IDs are only collected during the iteration and removed after it: the iterator does
  // not walk a list that is changing, and the wanted ID is in place before the first old one goes.
  std::vector<std::pair<std::string, KeyObjRef>> removals;
  bool found = false;
  KeyObjRef userID = nullptr;
  while (PGPKeyIterNextUserID(iter, &userID) == 0) {
    std::string text = UserIDText(userID);
    if (text != newUserID) {
      removals.emplace_back(std::move(text), userID);
    } else {
      found = true;
      RaiseSdkError(PGPSetPrimaryUserID(userID, {passphraseList.Get()}));
    }
  }
  if (!found) RaiseSdkError(PGPAddUserID(key, newUserID.c_str(), {passphraseList.Get()}));
  // Removal runs from the back, so of the collected IDs A, B, C the first to go is C; a failure
  // throws and leaves the rest.
  while (!removals.empty()) {
    RaiseSdkError(PGPRemoveUserID(removals.back().second));
    removals.pop_back();
  }
}

}  // namespace

bool ChangeUserID(std::string& KeyPair, const std::string& Passphrase, const std::string& NewUserID) {
  return Call([&] {
    const std::optional<std::uint32_t> keyPairLength = FitCount<std::uint32_t>(KeyPair.size());
    if (!keyPairLength) return Fail(Codes::kPGPError_BadParams, kTooLong);
    // Both texts reach the SDK as C strings, which end at the first NUL, so "ab", NUL, "cd" would
    // count as just "ab".
    if (!PassesAsCString(Passphrase)) return Fail(Codes::kPGPError_PassphraseHasNul);
    if (!PassesAsCString(NewUserID)) return Fail(Codes::kPGPError_BadParams, "the new user ID holds a NUL byte");
    const ContextRef context = GetContext();
    if (context == nullptr) return FailWithoutContext();

    // Released in reverse: iterator, list, key handle, key set, key database.
    KeyDBHandle keyDB;
    KeySetHandle keySet;
    KeyHandle key;
    KeyListHandle list;
    KeyIterHandle iter;
    {
      OptionListHandle input;
      PGPBuildOptionList(context, input.Out(), {PGPOInputBuffer(context, KeyPair.data(), *keyPairLength)});
      if (KeySetApi()) {
        if (Failed(PGPImportKeySet(context, keySet.Out(), {input.Get()}))) return false;
      } else {
        if (Failed(PGPImport(context, keyDB.Out(), input.Get()))) return false;
        keySet.Reset(PGPPeekKeyDBRootKeySet(keyDB.Get()));
      }
    }
    if (Failed(PGPOrderKeySet(keySet.Get(), SdkAbi::kOrderByUserID, list.Out()))) return false;
    if (Failed(PGPNewKeyIter(list.Get(), iter.Out()))) return false;
    if (KeySetApi()) {
      PGPKeyIterNext(iter.Get(), key.Out());
    } else {
      PGPKeyIterNextKeyDBObj(iter.Get(), SdkAbi::kObjectKindKey, key.Out());
    }

    SetOnlyUserID(context, iter.Get(), key.Get(), Passphrase, NewUserID);

    KeyPair = ExportKeySet(context, keySet.Get(), {.privateKeys = true, .banner = true, .checkBuild = true});
    return true;
  });
}

}  // namespace Tarnwick
