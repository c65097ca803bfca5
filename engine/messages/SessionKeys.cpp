#include "engine/messages/SessionKeys.h"

#include <botan/dl_group.h>
#include <botan/elgamal.h>
#include <botan/pubkey.h>
#include <botan/rsa.h>
#include <botan/system_rng.h>
#include <rnp/rnp_err.h>

#include <atomic>
#include <cstring>
#include <exception>

#include "engine/core/Diagnostics.h"
#include "engine/messages/EcdhSessionKeys.h"
#include "engine/openpgp/EllipticCurves.h"
#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"
#include "engine/openpgp/SecretKeyProtection.h"
#include "engine/openpgp/SymmetricAlgorithms.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine {
namespace {
std::atomic<bool> bulkDecryptionEnabled{true};
}  // namespace

void EnableBulkDecryption(bool enabled) noexcept { bulkDecryptionEnabled.store(enabled, std::memory_order_relaxed); }

namespace Messages {
namespace {

using OpenPgp::Reader;

using OpenPgp::kPublicKeyEcdh;
using OpenPgp::kPublicKeyElGamal;
using OpenPgp::kPublicKeyRsa;
using OpenPgp::kPublicKeyRsaEncryptOnly;
// Bounds that keep the work on hostile key material modest.
constexpr std::size_t kMaxModulusBits = 16384;
// A wrapped ECDH block: the 8-octet check and two to five blocks of 8, as
// the session keys of every cipher pad to (RNP takes no more).
constexpr std::size_t kMinWrapped = 24;
constexpr std::size_t kMaxWrapped = 48;

bool IsRsa(std::uint8_t algorithm) {
  return algorithm == kPublicKeyRsa || algorithm == kPublicKeyRsaEncryptOnly;
}

std::size_t ValueCount(std::uint8_t algorithm) {
  return IsRsa(algorithm) ? 1 : algorithm == kPublicKeyElGamal ? 2 : 0;
}

// A secret key as an unprotected v4 secret-key packet holds it.
struct SecretKey {
  std::vector<Botan::BigInt> values;  // RSA n, e, d, p, q; ElGamal p, g, y, x; ECDH the secret
  std::optional<OpenPgp::EcdhPublicKey> ecdh;
  OpenPgp::Fingerprint fingerprint{};
};

// The key of a v4 secret-key packet body whose key ID is the packet's, and
// whose algorithm is the packet's: as it is when unprotected, else opened
// with the passphrase (the keyring's copy is protected at a small count).
std::optional<SecretKey> ReadSecretKey(std::span<const std::uint8_t> body, const EncryptedSessionKey& packet,
                                       const KeyId& keyId, const SecretBytes* passphrase) {
  Reader reader(body);
  std::uint8_t version = 0;
  std::uint32_t created = 0;
  std::uint8_t algorithm = 0;
  if (!reader.ReadU8(version) || version != 4 || !reader.ReadU32(created) || !reader.ReadU8(algorithm)) {
    return std::nullopt;
  }
  if (IsRsa(algorithm) != IsRsa(packet.algorithm) || (!IsRsa(algorithm) && algorithm != packet.algorithm)) {
    return std::nullopt;
  }
  SecretKey key;
  std::size_t secretCount = 1;
  if (algorithm == kPublicKeyEcdh) {
    key.ecdh = OpenPgp::ReadEcdhPublicKey(reader);
    if (!key.ecdh) return std::nullopt;
  } else {
    key.values.resize(IsRsa(algorithm) ? 2 : 3);
    for (Botan::BigInt& value : key.values) {
      if (!reader.ReadMpi(value)) return std::nullopt;
    }
    if (IsRsa(algorithm)) secretCount = 4;
  }
  const std::size_t publicEnd = reader.Position();
  key.fingerprint = OpenPgp::ComputeFingerprint(reader.Span(0, publicEnd));
  std::uint8_t usage = 0;
  if (OpenPgp::KeyIdOf(key.fingerprint) != keyId || !reader.ReadU8(usage)) return std::nullopt;
  // Opened here rather than by RNP, which would keep its copy unprotected
  // and so tell a failure that follows apart from one on its own road.
  OpenPgp::Unlocked unlocked;
  if (usage != OpenPgp::kUsageUnprotected) {
    if (passphrase == nullptr) return std::nullopt;
    // RNP takes the passphrase as a C string: one holding a NUL opens nothing there.
    if (passphrase->Size() > 0 && std::memchr(passphrase->Data(), '\0', passphrase->Size()) != nullptr) {
      return std::nullopt;
    }
    unlocked = OpenPgp::UnlockSecretKeyBody(body, std::span(passphrase->Data(), passphrase->Size()));
    if (unlocked.status != OpenPgp::UnlockStatus::Unlocked) return std::nullopt;
    body = unlocked.body;
  }
  Reader secret(body);
  if (!secret.Skip(publicEnd + 1)) return std::nullopt;
  for (std::size_t i = 0; i < secretCount; ++i) {
    key.values.emplace_back();
    if (!secret.ReadMpi(key.values.back())) return std::nullopt;
  }
  if (!key.ecdh && key.values[0].bits() > kMaxModulusBits) return std::nullopt;
  return key;
}

// The packet's key among the keyring's secret packets of the key.
std::optional<SecretKey> FindSecretKey(rnp_key_handle_t key, const EncryptedSessionKey& packet, const KeyId& keyId,
                                       const SecretBytes* passphrase) {
  if (!Rnp::Flag(key, rnp_key_have_secret)) return std::nullopt;
  const Rnp::SecureBytes exported = Rnp::Export(key, RNP_KEY_EXPORT_SECRET);
  Reader reader(exported);
  std::uint8_t tag = 0;
  std::size_t length = 0;
  while (reader.Remaining() > 0 && OpenPgp::ReadPacketHeader(reader, tag, length)) {
    const std::size_t start = reader.Position();
    if (tag == OpenPgp::kTagSecretKey || tag == OpenPgp::kTagSecretSubkey) {
      if (auto found = ReadSecretKey(reader.Span(start, start + length), packet, keyId, passphrase)) return found;
    }
    if (!reader.Skip(length)) break;
  }
  return std::nullopt;
}

// The session-key block the packet holds for the key; none when it does not open.
std::optional<Botan::secure_vector<std::uint8_t>> Decrypt(const EncryptedSessionKey& packet, const SecretKey& secret) {
  const std::vector<Botan::BigInt>& values = secret.values;
  if (secret.ecdh) return EcdhUnwrap(*secret.ecdh, secret.fingerprint, values[0], packet.ephemeral, packet.wrapped);
  Botan::System_RNG rng;
  if (IsRsa(packet.algorithm)) {
    const Botan::RSA_PrivateKey key(values[3], values[4], values[1], values[2], values[0]);
    const Botan::PK_Decryptor_EME decryptor(key, rng, "PKCS1v15");
    return decryptor.decrypt(Botan::BigInt::encode_1363(packet.values[0], values[0].bytes()));
  }
  const Botan::ElGamal_PrivateKey key(rng, Botan::DL_Group(values[0], values[1]), values[3]);
  const Botan::PK_Decryptor_EME decryptor(key, rng, "PKCS1v15");
  const std::size_t width = values[0].bytes();
  Botan::secure_vector<std::uint8_t> ciphertext = Botan::BigInt::encode_1363(packet.values[0], width);
  const Botan::secure_vector<std::uint8_t> second = Botan::BigInt::encode_1363(packet.values[1], width);
  ciphertext.insert(ciphertext.end(), second.begin(), second.end());
  return decryptor.decrypt(ciphertext);
}

// Algorithm octet, key, two-octet sum of the key's octets (section 5.1).
std::optional<Decryption::SessionKey> ReadSessionKey(const Botan::secure_vector<std::uint8_t>& block) {
  if (block.size() < 3) return std::nullopt;
  const OpenPgp::SymmetricAlgorithm* cipher = OpenPgp::FindSymmetricAlgorithm(block[0]);
  if (cipher == nullptr || block.size() != cipher->keyLength + 3) return std::nullopt;
  std::uint16_t sum = 0;
  for (std::size_t i = 1; i + 2 < block.size(); ++i) sum = static_cast<std::uint16_t>(sum + block[i]);
  const std::uint16_t stored = static_cast<std::uint16_t>((block[block.size() - 2] << 8) | block[block.size() - 1]);
  if (sum != stored) return std::nullopt;
  Decryption::SessionKey key;
  key.cipher = block[0];
  key.key.assign(block.begin() + 1, block.end() - 2);
  return key;
}

}  // namespace

std::optional<EncryptedSessionKey> ParseEncryptedSessionKey(std::span<const std::uint8_t> body) {
  Reader reader(body);
  std::uint8_t version = 0;
  EncryptedSessionKey packet;
  if (!reader.ReadU8(version) || version != 3) return std::nullopt;
  for (std::uint8_t& octet : packet.keyId) {
    if (!reader.ReadU8(octet)) return std::nullopt;
  }
  if (!reader.ReadU8(packet.algorithm)) return std::nullopt;
  if (packet.algorithm == kPublicKeyEcdh) {
    // The ephemeral point, then the wrapped block with its one-octet length.
    Botan::BigInt point;
    std::uint8_t length = 0;
    if (!reader.ReadMpi(point) || !reader.ReadU8(length)) return std::nullopt;
    if (length < kMinWrapped || length > kMaxWrapped || length % 8 != 0) return std::nullopt;
    const std::size_t start = reader.Position();
    if (!reader.Skip(length)) return std::nullopt;
    const std::span<const std::uint8_t> wrapped = reader.Span(start, start + length);
    packet.ephemeral = Botan::BigInt::encode(point);
    packet.wrapped.assign(wrapped.begin(), wrapped.end());
  } else {
    const std::size_t count = ValueCount(packet.algorithm);
    if (count == 0) return std::nullopt;
    packet.values.resize(count);
    for (Botan::BigInt& value : packet.values) {
      if (!reader.ReadMpi(value)) return std::nullopt;
    }
  }
  if (reader.Remaining() != 0) return std::nullopt;
  return packet;
}

std::vector<Decryption::SessionKey> RecoverSessionKeys(const EncryptedSessionKey& packet, OperationKeyring& ring) {
  if (!bulkDecryptionEnabled.load(std::memory_order_relaxed)) return {};
  std::vector<KeyId> candidates;
  try {
    if (packet.keyId == KeyId{}) {
      candidates = ring.LendSecretsFor(packet.algorithm);
    } else {
      ring.LendSecret("keyid", Rnp::HexText(packet.keyId));
      candidates.push_back(packet.keyId);
    }
  } catch (const std::exception&) {
    return {};
  }
  std::vector<Decryption::SessionKey> keys;
  for (const KeyId& keyId : candidates) {
    try {
      const std::string text = Rnp::HexText(keyId);
      rnp_key_handle_t raw = nullptr;
      if (rnp_locate_key(ring.Ffi(), "keyid", text.c_str(), &raw) != RNP_SUCCESS || raw == nullptr) continue;
      const Rnp::Key key(raw);
      const auto secret = FindSecretKey(key.get(), packet, keyId, ring.Passphrase());
      if (!secret) continue;
      const auto block = Decrypt(packet, *secret);
      if (!block) continue;
      if (auto sessionKey = ReadSessionKey(*block)) keys.push_back(std::move(*sessionKey));
    } catch (const std::exception&) {
      // Not this key's packet (or the key stays locked): try the next.
    }
  }
  return keys;
}

}  // namespace Messages
}  // namespace TarnwickEngine
