#include "engine/messages/SessionKeys.h"

#include <botan/dl_group.h>
#include <botan/elgamal.h>
#include <botan/pubkey.h>
#include <botan/rsa.h>
#include <botan/system_rng.h>
#include <rnp/rnp_err.h>

#include <cstring>
#include <exception>

#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"
#include "engine/openpgp/SymmetricAlgorithms.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {
namespace {

using OpenPgp::Reader;

using OpenPgp::kPublicKeyElGamal;
using OpenPgp::kPublicKeyRsa;
using OpenPgp::kPublicKeyRsaEncryptOnly;
// Bounds that keep the work on hostile key material modest.
constexpr std::size_t kMaxModulusBits = 16384;

bool IsRsa(std::uint8_t algorithm) {
  return algorithm == kPublicKeyRsa || algorithm == kPublicKeyRsaEncryptOnly;
}

// The values of an unprotected v4 secret-key packet body whose key ID is
// the packet's, and whose algorithm is the packet's (RSA n, e, d, p, q;
// ElGamal p, g, y, x).
std::optional<std::vector<Botan::BigInt>> SecretValues(std::span<const std::uint8_t> body,
                                                       const EncryptedSessionKey& packet, const KeyId& keyId) {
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
  const std::size_t publicCount = IsRsa(algorithm) ? 2 : 3;
  const std::size_t secretCount = IsRsa(algorithm) ? 4 : 1;
  std::vector<Botan::BigInt> values(publicCount + secretCount);
  for (std::size_t i = 0; i < publicCount; ++i) {
    if (!reader.ReadMpi(values[i])) return std::nullopt;
  }
  const auto id = OpenPgp::KeyIdOf(OpenPgp::ComputeFingerprint(reader.Span(0, reader.Position())));
  std::uint8_t usage = 0;
  if (id != keyId || !reader.ReadU8(usage) || usage != 0) return std::nullopt;
  for (std::size_t i = publicCount; i < values.size(); ++i) {
    if (!reader.ReadMpi(values[i])) return std::nullopt;
  }
  if (values[0].bits() > kMaxModulusBits) return std::nullopt;
  return values;
}

// The values of the packet's key among the packets of an unprotected export.
std::optional<std::vector<Botan::BigInt>> FindSecretValues(std::span<const std::uint8_t> packets,
                                                           const EncryptedSessionKey& packet, const KeyId& keyId) {
  Reader reader(packets);
  std::uint8_t tag = 0;
  std::size_t length = 0;
  while (reader.Remaining() > 0 && OpenPgp::ReadPacketHeader(reader, tag, length)) {
    const std::size_t start = reader.Position();
    if (tag == OpenPgp::kTagSecretKey || tag == OpenPgp::kTagSecretSubkey) {
      if (auto values = SecretValues(reader.Span(start, start + length), packet, keyId)) return values;
    }
    if (!reader.Skip(length)) break;
  }
  return std::nullopt;
}

// The values of the key, read from the keyring's copy made unprotected with
// the passphrase.
std::optional<std::vector<Botan::BigInt>> SecretKeyValues(rnp_key_handle_t key, const EncryptedSessionKey& packet,
                                                          const KeyId& keyId, const SecretBytes* passphrase) {
  if (!Rnp::Flag(key, rnp_key_have_secret)) return std::nullopt;
  if (Rnp::Flag(key, rnp_key_is_protected)) {
    if (passphrase == nullptr) return std::nullopt;
    Botan::secure_vector<char> text(passphrase->Data(), passphrase->Data() + passphrase->Size());
    if (!text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr) return std::nullopt;
    text.push_back('\0');
    if (rnp_key_unprotect(key, text.data()) != RNP_SUCCESS) return std::nullopt;
  }
  const Rnp::SecureBytes exported = Rnp::Export(key, RNP_KEY_EXPORT_SECRET);
  return FindSecretValues(exported, packet, keyId);
}

Botan::secure_vector<std::uint8_t> Decrypt(const EncryptedSessionKey& packet,
                                           const std::vector<Botan::BigInt>& values) {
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
  const std::size_t count = IsRsa(packet.algorithm) ? 1 : packet.algorithm == kPublicKeyElGamal ? 2 : 0;
  if (count == 0) return std::nullopt;
  packet.values.resize(count);
  for (Botan::BigInt& value : packet.values) {
    if (!reader.ReadMpi(value)) return std::nullopt;
  }
  if (reader.Remaining() != 0) return std::nullopt;
  return packet;
}

std::vector<Decryption::SessionKey> RecoverSessionKeys(const EncryptedSessionKey& packet, OperationKeyring& ring) {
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
      const auto values = SecretKeyValues(key.get(), packet, keyId, ring.Passphrase());
      if (!values) continue;
      if (auto sessionKey = ReadSessionKey(Decrypt(packet, *values))) keys.push_back(std::move(*sessionKey));
    } catch (const std::exception&) {
      // Not this key's packet (or the key stays locked): try the next.
    }
  }
  return keys;
}

}  // namespace TarnwickEngine::Messages
