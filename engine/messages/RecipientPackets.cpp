/*
 * Builds the packet that carries a session key to one recipient, in two steps. ReadRecipientKey
 * exports the key's public packets, picks the one whose computed key ID is the handle's, and
 * parses its public values. EncryptedSessionKeyPacket then lays out the session key with its
 * checksum, encrypts or wraps that block by the key's algorithm, and frames the result as a
 * packet. The second step does not check the algorithm again, so it relies on a RecipientKey
 * filled in by the first.
 */
#include "engine/messages/RecipientPackets.h"

#include <botan/dl_group.h>
#include <botan/elgamal.h>
#include <botan/pubkey.h>
#include <botan/rsa.h>

#include <algorithm>
#include <span>

#include "engine/messages/EcdhSessionKeys.h"
#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {
namespace {

using OpenPgp::Bytes;
using OpenPgp::Reader;

using OpenPgp::kTagEncryptedSessionKey;
using OpenPgp::kTagPublicKey;
using OpenPgp::kTagPublicSubkey;

constexpr std::uint8_t kPacketVersion = 3;
constexpr std::uint8_t kKeyVersion = 4;

bool IsRsa(std::uint8_t algorithm) {
  return algorithm == OpenPgp::kPublicKeyRsa || algorithm == OpenPgp::kPublicKeyRsaEncryptOnly;
}

// The values of a v4 public key body of an algorithm written here.
std::optional<RecipientKey> ParseKeyBody(std::span<const std::uint8_t> body) {
  Reader reader(body);
  std::uint8_t version = 0;
  std::uint32_t created = 0;
  RecipientKey key;
  if (!reader.ReadU8(version) || version != kKeyVersion || !reader.ReadU32(created) ||
      !reader.ReadU8(key.algorithm)) {
    return std::nullopt;
  }
  if (key.algorithm == OpenPgp::kPublicKeyEcdh) {
    key.ecdh = OpenPgp::ReadEcdhPublicKey(reader);
    // A point Botan refuses is left to RNP, which says what is wrong with it.
    if (!key.ecdh || !EcdhPointUsable(*key.ecdh)) return std::nullopt;
  } else {
    // RSA and ElGamal differ only in how many MPIs follow the algorithm octet; zero stands for an
    // algorithm not handled here, which yields no key.
    const std::size_t count = IsRsa(key.algorithm) ? 2 : key.algorithm == OpenPgp::kPublicKeyElGamal ? 3 : 0;
    if (count == 0) return std::nullopt;
    key.values.resize(count);
    for (Botan::BigInt& value : key.values) {
      if (!reader.ReadMpi(value)) return std::nullopt;
    }
  }
  // The hash covers the whole body, just as in ReadRecipientKey, so keyId comes out equal to the
  // ID that selected this packet.
  key.fingerprint = OpenPgp::ComputeFingerprint(body);
  key.keyId = OpenPgp::KeyIdOf(key.fingerprint);
  return key;
}

// Algorithm octet, key, two-octet sum of the key's octets.
Botan::secure_vector<std::uint8_t> SessionKeyBlock(const Decryption::SessionKey& sessionKey) {
  Botan::secure_vector<std::uint8_t> block;
  // One octet for the cipher and two for the sum: a 32-octet key makes a block of 35.
  block.reserve(sessionKey.key.size() + 3);
  block.push_back(sessionKey.cipher);
  std::uint16_t sum = 0;
  for (const std::uint8_t octet : sessionKey.key) {
    block.push_back(octet);
    // The sum is kept modulo 65536 and stored high octet first. For 32 octets of 0xFF it is 8160,
    // or 0x1FE0, written as 0x1F, 0xE0.
    sum = static_cast<std::uint16_t>(sum + octet);
  }
  block.push_back(static_cast<std::uint8_t>(sum >> 8));
  block.push_back(static_cast<std::uint8_t>(sum));
  return block;
}

}  // namespace

std::optional<RecipientKey> ReadRecipientKey(rnp_key_handle_t key) {
  const std::vector<std::uint8_t> wanted = Rnp::HexBytes(Rnp::KeyIDText(key));
  const Rnp::SecureBytes exported = Rnp::Export(key, RNP_KEY_EXPORT_PUBLIC);
  Reader reader(exported);
  std::uint8_t tag = 0;
  std::size_t length = 0;
  while (reader.Remaining() > 0 && OpenPgp::ReadPacketHeader(reader, tag, length)) {
    const std::size_t start = reader.Position();
    if (tag == kTagPublicKey || tag == kTagPublicSubkey) {
      const std::span<const std::uint8_t> body = reader.Span(start, start + length);
      const auto id = OpenPgp::KeyIdOf(OpenPgp::ComputeFingerprint(body));
      // The four-iterator comparison also checks the lengths, so an ID text that does not decode
      // to eight octets matches nothing. The first match decides: if its body cannot be parsed, no
      // later packet is tried.
      if (std::equal(id.begin(), id.end(), wanted.begin(), wanted.end())) return ParseKeyBody(body);
    }
    if (!reader.Skip(length)) break;
  }
  return std::nullopt;
}

Bytes EncryptedSessionKeyPacket(const RecipientKey& recipient, const Decryption::SessionKey& sessionKey,
                                Botan::RandomNumberGenerator& rng) {
  const Botan::secure_vector<std::uint8_t> block = SessionKeyBlock(sessionKey);
  Bytes body;
  OpenPgp::PutU8(body, kPacketVersion);
  OpenPgp::PutBytes(body, recipient.keyId);
  OpenPgp::PutU8(body, recipient.algorithm);
  if (recipient.ecdh) {
    const WrappedSessionKey wrapped = EcdhWrap(*recipient.ecdh, recipient.fingerprint, block, rng);
    OpenPgp::PutMpi(body, Botan::BigInt(wrapped.ephemeral.data(), wrapped.ephemeral.size()));
    // The length takes a single octet; ParseEncryptedSessionKey accepts 24 to 48 here, in steps of
    // 8.
    OpenPgp::PutU8(body, static_cast<std::uint8_t>(wrapped.wrapped.size()));
    OpenPgp::PutBytes(body, wrapped.wrapped);
  } else if (IsRsa(recipient.algorithm)) {
    const Botan::RSA_PublicKey key(recipient.values[0], recipient.values[1]);
    const Botan::PK_Encryptor_EME encryptor(key, rng, "PKCS1v15");
    const std::vector<std::uint8_t> encrypted = encryptor.encrypt(block, rng);
    // An MPI drops leading zero octets, so the number may be shorter than the modulus; Decrypt in
    // SessionKeys.cpp pads it back to full width.
    OpenPgp::PutMpi(body, Botan::BigInt(encrypted.data(), encrypted.size()));
  } else {
    // Botan gives g^k and m * y^k side by side, each as wide as p.
    const Botan::ElGamal_PublicKey key(Botan::DL_Group(recipient.values[0], recipient.values[1]),
                                       recipient.values[2]);
    const Botan::PK_Encryptor_EME encryptor(key, rng, "PKCS1v15");
    const std::vector<std::uint8_t> encrypted = encryptor.encrypt(block, rng);
    // For a 2048-bit p the output is 512 octets, so each number takes 256. They must be split by
    // width, as nothing separates them.
    const std::size_t half = encrypted.size() / 2;
    OpenPgp::PutMpi(body, Botan::BigInt(encrypted.data(), half));
    OpenPgp::PutMpi(body, Botan::BigInt(encrypted.data() + half, half));
  }
  Bytes packet;
  OpenPgp::PutPacket(packet, kTagEncryptedSessionKey, body);
  return packet;
}

}  // namespace TarnwickEngine::Messages
