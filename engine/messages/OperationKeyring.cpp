#include "engine/messages/OperationKeyring.h"

#include <botan/system_rng.h>
#include <rnp/rnp_err.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/EngineError.h"
#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/SecretKeyProtection.h"

namespace TarnwickEngine {
namespace {
DiagnosticCount ownUnlocks;
}  // namespace

std::size_t OwnUnlockCount() noexcept { return ownUnlocks.Value(); }

namespace Messages {

void CountOwnUnlocks(std::size_t count) noexcept { ownUnlocks.Add(count); }

namespace {

// The count the copies of one operation are protected again with (1024
// octets): the store and its copies go with the operation.
constexpr std::uint8_t kOperationCount = 0;

// An export with the secrets that open with the passphrase protected again
// at kOperationCount, and those it does not open (SHA-1 checked) set to fail
// it at that count: RNP's own unlocking then says what it says today, at
// once. Other protection is left as it is.
Rnp::SecureBytes OpenedForOperation(Rnp::SecureBytes exported, const SecretBytes* passphrase,
                                    const OpenPgp::KeySelector& open) {
  if (passphrase == nullptr || !open) return exported;
  // RNP takes the passphrase as a C string: one holding a NUL opens nothing there.
  if (passphrase->Size() > 0 && std::memchr(passphrase->Data(), '\0', passphrase->Size()) != nullptr) return exported;
  const auto random = [](std::uint8_t* out, std::size_t length) { Botan::system_rng().randomize(out, length); };
  std::optional<OpenPgp::UnlockedPackets> relocked = OpenPgp::RelockSecretKeyPackets(
      exported, std::span(passphrase->Data(), passphrase->Size()), kOperationCount, random, open);
  if (!relocked || relocked->unlocked + relocked->wrong == 0) return exported;
  ownUnlocks.Add(relocked->unlocked);
  return std::move(relocked->packets);
}

// The primary key of a key in ffi (itself for a primary key), or empty.
std::string PrimaryFingerprintOf(rnp_key_handle_t key) {
  if (Rnp::Flag(key, rnp_key_is_primary)) return Rnp::Fingerprint(key);
  char* text = nullptr;
  const rnp_result_t result = rnp_key_get_primary_fprint(key, &text);
  return Rnp::TakeString(result, text);
}

bool IsMember(const KeySource& source, const std::string& fingerprint) {
  if (!source.members) return source.db->HasPrimaryKey(fingerprint);
  return std::find(source.members->begin(), source.members->end(), fingerprint) != source.members->end();
}

// RNP's name of a public-key algorithm that encrypts session keys, or null.
const char* EncryptionAlgorithmName(std::uint8_t algorithm) {
  switch (algorithm) {
    case 1:
    case 2:
      return RNP_ALGNAME_RSA;
    case 16:
      return RNP_ALGNAME_ELGAMAL;
    case 18:
      return RNP_ALGNAME_ECDH;
    default:
      return nullptr;
  }
}

// Picks the key an identifier of RNP's names; nothing for other kinds of identifier.
OpenPgp::KeySelector Names(const std::string& identifierType, const std::string& identifier) {
  if (identifierType != "keyid" && identifierType != "fingerprint") return {};
  std::string wanted = identifier;
  for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool byKeyId = identifierType == "keyid";
  return [wanted, byKeyId](const OpenPgp::Fingerprint& fingerprint) {
    return (byKeyId ? Rnp::HexText(OpenPgp::KeyIdOf(fingerprint)) : Rnp::HexText(fingerprint)) == wanted;
  };
}

bool Decrypts(rnp_key_handle_t key, const char* algorithm) {
  char* name = nullptr;
  const rnp_result_t result = rnp_key_get_alg(key, &name);
  bool encrypts = false;
  return Rnp::TakeString(result, name) == algorithm && Rnp::Flag(key, rnp_key_have_secret) &&
         rnp_key_allows_usage(key, "encrypt", &encrypts) == RNP_SUCCESS && encrypts;
}

}  // namespace

OperationKeyring::OperationKeyring() {
  // The same verification rule as the key databases.
  ffi_.reset(Rnp::NewFfi());
  Rnp::Require(rnp_ffi_set_pass_provider(ffi_.get(), &OperationKeyring::ProvidePassphrase, this));
}

Rnp::Key OperationKeyring::Add(const std::shared_ptr<KeyDB>& db, const std::string& fingerprint, bool secret,
                               const SecretBytes* passphrase, const OpenPgp::KeySelector& open) {
  const Rnp::Key original = Rnp::RequireKey(db->Ffi(), fingerprint);
  const bool withSecret = secret && Rnp::Flag(original.get(), rnp_key_have_secret);
  if (copied_.count({fingerprint, withSecret}) == 0) {
    Rnp::SecureBytes bytes = Rnp::Export(
        original.get(), (withSecret ? RNP_KEY_EXPORT_SECRET : RNP_KEY_EXPORT_PUBLIC) | RNP_KEY_EXPORT_SUBKEYS);
    if (withSecret) bytes = OpenedForOperation(std::move(bytes), passphrase != nullptr ? passphrase : passphrase_, open);
    rnp_input_t rawInput = nullptr;
    Rnp::Require(rnp_input_from_memory(&rawInput, bytes.data(), bytes.size(), false), kPGPError_OutOfMemory);
    const Rnp::Input input(rawInput);
    Rnp::Require(rnp_import_keys(ffi_.get(), input.get(), RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS,
                                 nullptr));
    copied_.insert({fingerprint, withSecret});
    origins_.emplace(fingerprint, db);
  }
  return Rnp::RequireKey(ffi_.get(), fingerprint);
}

void OperationKeyring::LendOnRequest(std::vector<KeySource> sources) {
  sources_ = std::move(sources);
  Rnp::Require(rnp_ffi_set_key_provider(ffi_.get(), &OperationKeyring::ProvideKey, this));
}

std::shared_ptr<KeyDB> OperationKeyring::SourceOf(const std::string& primaryFingerprint) const {
  const auto found = origins_.find(primaryFingerprint);
  return found == origins_.end() ? nullptr : found->second;
}

std::vector<KeyId> OperationKeyring::LendSecretsFor(std::uint8_t algorithm) {
  const char* name = EncryptionAlgorithmName(algorithm);
  if (name == nullptr) return {};
  std::vector<std::string> primaries;
  for (const KeySource& source : sources_) {
    if (!source.db->IsOpen()) continue;
    for (const std::string& fingerprint : source.members ? *source.members : source.db->PrimaryKeys()) {
      if (!source.db->HasPrimaryKey(fingerprint)) continue;
      Add(source.db, fingerprint, true, nullptr, [](const OpenPgp::Fingerprint&) { return true; });
      primaries.push_back(fingerprint);
    }
  }
  std::vector<KeyId> ids;
  const auto take = [&](rnp_key_handle_t key) {
    if (!Decrypts(key, name)) return;
    const std::vector<std::uint8_t> id = Rnp::HexBytes(Rnp::KeyIDText(key));
    if (id.size() != KeyId().size()) return;
    KeyId keyId;
    std::copy(id.begin(), id.end(), keyId.begin());
    if (std::find(ids.begin(), ids.end(), keyId) == ids.end()) ids.push_back(keyId);
  };
  for (const std::string& fingerprint : primaries) {
    const Rnp::Key primary = Rnp::Locate(ffi_.get(), fingerprint);
    if (primary == nullptr) continue;
    take(primary.get());
    std::size_t count = 0;
    if (rnp_key_get_subkey_count(primary.get(), &count) != RNP_SUCCESS) continue;
    for (std::size_t index = 0; index < count; ++index) {
      rnp_key_handle_t raw = nullptr;
      if (rnp_key_get_subkey_at(primary.get(), index, &raw) != RNP_SUCCESS || raw == nullptr) continue;
      const Rnp::Key subkey(raw);
      take(subkey.get());
    }
  }
  return ids;
}

void OperationKeyring::Lend(const std::string& identifierType, const std::string& identifier, bool secret) {
  for (const KeySource& source : sources_) {
    if (!source.db->IsOpen()) continue;
    rnp_key_handle_t raw = nullptr;
    if (rnp_locate_key(source.db->Ffi(), identifierType.c_str(), identifier.c_str(), &raw) != RNP_SUCCESS ||
        raw == nullptr) {
      continue;
    }
    const Rnp::Key key(raw);
    const std::string primary = PrimaryFingerprintOf(key.get());
    if (primary.empty() || !IsMember(source, primary)) continue;
    Add(source.db, primary, secret, nullptr, Names(identifierType, identifier));
    return;
  }
}

void OperationKeyring::ProvideKey(rnp_ffi_t, void* context, const char* identifierType, const char* identifier,
                                  bool secret) {
  if (context == nullptr || identifierType == nullptr || identifier == nullptr) return;
  try {
    static_cast<OperationKeyring*>(context)->Lend(identifierType, identifier, secret);
  } catch (...) {
    // Nothing may be thrown into RNP; a key that could not be lent is simply not found.
  }
}

bool OperationKeyring::ProvidePassphrase(rnp_ffi_t, void* context, rnp_key_handle_t key, const char*, char buffer[],
                                         std::size_t size) {
  auto* self = static_cast<OperationKeyring*>(context);
  if (self == nullptr || buffer == nullptr || size == 0) return false;
  try {
    if (key != nullptr) self->passphraseRequests_.push_back(Rnp::Fingerprint(key));
  } catch (...) {
    return false;
  }
  const SecretBytes* passphrase = self->passphrase_;
  if (passphrase == nullptr || passphrase->Size() >= size) return false;
  // RNP takes a C string: a passphrase holding a NUL cannot be given.
  if (passphrase->Size() > 0 && std::memchr(passphrase->Data(), '\0', passphrase->Size()) != nullptr) return false;
  if (passphrase->Size() > 0) std::memcpy(buffer, passphrase->Data(), passphrase->Size());
  buffer[passphrase->Size()] = '\0';
  return true;
}

}  // namespace Messages
}  // namespace TarnwickEngine
