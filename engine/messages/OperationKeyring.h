// The keys one message operation may use, in an RNP ffi of the operation's
// own: copies of keys from the caller's databases, taken as they are needed.
// Only keys of the sources given get in, so a key set that is a part of its
// database lends only its own keys; and what the operation does with them
// (unlocking, answering RNP's passphrase requests) never touches the caller's
// databases. The ffi and every secret in it go with this object.
#pragma once

#include <rnp/rnp.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/SecretBytes.h"
#include "engine/keys/KeyDB.h"
#include "engine/openpgp/SecretKeyProtection.h"
#include "engine/rnp/RnpOperations.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

using KeyId = std::array<std::uint8_t, 8>;

// Keys a decode may draw on: a whole database, or the listed primary keys of it.
struct KeySource {
  std::shared_ptr<KeyDB> db;
  std::optional<std::vector<std::string>> members;  // none: every key of db
};

// Adds to OwnUnlockCount() for secrets the engine opened with its own
// derivation outside a keyring (EngineSignatures.h).
void CountOwnUnlocks(std::size_t count) noexcept;

class OperationKeyring {
 public:
  OperationKeyring();
  OperationKeyring(const OperationKeyring&) = delete;
  OperationKeyring& operator=(const OperationKeyring&) = delete;

  rnp_ffi_t Ffi() const noexcept { return ffi_.get(); }

  // Copies a primary key of db with its subkeys (public parts; the secret
  // ones too when secret is set and db holds them) and returns it here.
  // The secrets of the keys open picks that open with the passphrase (the
  // one given, else the one RNP gets) are opened here and protected again
  // with it at the smallest count: RNP asks for the passphrase as before,
  // and opens them at once.
  Rnp::Key Add(const std::shared_ptr<KeyDB>& db, const std::string& fingerprint, bool secret,
               const SecretBytes* passphrase = nullptr, const OpenPgp::KeySelector& open = {});

  // Lets RNP find the keys it asks for during an operation among these sources.
  void LendOnRequest(std::vector<KeySource> sources);

  // Copies in the key that the identifier (RNP's "keyid" or "fingerprint")
  // names, with its secret when a source has it, if a source has the key.
  void LendSecret(const std::string& identifierType, const std::string& identifier) {
    Lend(identifierType, identifier, true);
  }

  // The same for the public key alone, as RNP asks to check a signature.
  void LendPublic(const std::string& identifierType, const std::string& identifier) {
    Lend(identifierType, identifier, false);
  }

  // For a recipient hidden behind key ID zero: copies in every key of the
  // sources that has a secret, and gives the key IDs of the keys and
  // subkeys among them that have their secret here, can encrypt, and are of
  // the public-key algorithm (RFC 4880 number) the message names.
  std::vector<KeyId> LendSecretsFor(std::uint8_t algorithm);

  // The passphrase RNP gets when it asks for one (to decrypt a secret key, or
  // a message encrypted with a passphrase); without one it gets none.
  void AnswerPassphraseRequests(const SecretBytes* passphrase) noexcept { passphrase_ = passphrase; }
  // That passphrase, or null.
  const SecretBytes* Passphrase() const noexcept { return passphrase_; }
  // Fingerprints of the keys RNP asked a passphrase for, in order.
  const std::vector<std::string>& PassphraseRequests() const noexcept { return passphraseRequests_; }

  // The database a primary key here was copied from, or null.
  std::shared_ptr<KeyDB> SourceOf(const std::string& primaryFingerprint) const;

 private:
  static void ProvideKey(rnp_ffi_t ffi, void* context, const char* identifierType, const char* identifier,
                         bool secret);
  static bool ProvidePassphrase(rnp_ffi_t ffi, void* context, rnp_key_handle_t key, const char* purpose,
                                char buffer[], std::size_t size);
  void Lend(const std::string& identifierType, const std::string& identifier, bool secret);

  OwnedFfi ffi_;
  std::vector<KeySource> sources_;
  std::map<std::string, std::shared_ptr<KeyDB>> origins_;  // primary fingerprint -> its database
  std::set<std::pair<std::string, bool>> copied_;           // (fingerprint, with secret)
  const SecretBytes* passphrase_ = nullptr;
  std::vector<std::string> passphraseRequests_;
};

}  // namespace TarnwickEngine::Messages
