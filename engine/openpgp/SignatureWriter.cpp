#include "engine/openpgp/SignatureWriter.h"

#include <botan/pubkey.h>

#include <stdexcept>

#include "engine/openpgp/SignatureSubpackets.h"

namespace TarnwickEngine::OpenPgp {

void PutU32Subpacket(Bytes& area, uint8_t type, uint32_t value) {
  Bytes data;
  PutU32(data, value);
  PutSubpacket(area, type, data);
}

void PutIssuerFingerprint(Bytes& area, std::span<const uint8_t> fingerprint) {
  Bytes data;
  PutU8(data, 4);  // key version of the fingerprint that follows
  PutBytes(data, fingerprint);
  PutSubpacket(area, kSubIssuerFingerprint, data);
}

void PutUserIdForHash(Bytes& out, std::span<const uint8_t> userId) {
  if (userId.size() > 0xFFFFFFFFu) throw std::length_error("user ID over 2^32 - 1 octets");
  PutU8(out, 0xB4);
  PutU32(out, static_cast<uint32_t>(userId.size()));
  PutBytes(out, userId);
}

Bytes SignatureHead(uint8_t type, uint8_t publicKeyAlgorithm, uint8_t hashAlgorithm,
                    std::span<const uint8_t> hashedArea) {
  if (hashedArea.size() > 0xFFFF) throw std::length_error("hashed subpacket area over 65535 octets");
  Bytes head;
  PutU8(head, 4);
  PutU8(head, type);
  PutU8(head, publicKeyAlgorithm);
  PutU8(head, hashAlgorithm);
  PutU16(head, static_cast<uint16_t>(hashedArea.size()));
  PutBytes(head, hashedArea);
  return head;
}

void PutSignatureTrailer(Bytes& out, std::size_t headLength) {
  PutU8(out, 4);
  PutU8(out, 0xFF);
  PutU32(out, static_cast<uint32_t>(headLength));  // a head is at most 6 + 65535 octets
}

Botan::secure_vector<uint8_t> FinishSignatureHash(Botan::HashFunction& hash, std::span<const uint8_t> head) {
  Bytes trailer;
  PutSignatureTrailer(trailer, head.size());
  hash.update(head.data(), head.size());
  hash.update(trailer);
  return hash.final();
}

Bytes SignaturePacket(std::span<const uint8_t> head, std::span<const uint8_t> unhashedArea,
                      std::span<const uint8_t, 2> left16, std::span<const uint8_t> mpis) {
  if (unhashedArea.size() > 0xFFFF) throw std::length_error("unhashed subpacket area over 65535 octets");
  Bytes body;
  body.reserve(head.size() + 2 + unhashedArea.size() + 2 + mpis.size());
  PutBytes(body, head);
  PutU16(body, static_cast<uint16_t>(unhashedArea.size()));
  PutBytes(body, unhashedArea);
  PutBytes(body, left16);
  PutBytes(body, mpis);
  Bytes packet;
  PutPacket(packet, kTagSignature, body);
  return packet;
}

std::vector<uint8_t> DsaInputFromDigest(std::span<const uint8_t> digest, std::size_t qBits) {
  if (digest.size() * 8 <= qBits) return {digest.begin(), digest.end()};
  // Keep the leftmost qBits bits: whole octets first, then shift the rest
  // right when qBits is not a multiple of 8.
  const std::size_t keep = (qBits + 7) / 8;
  std::vector<uint8_t> out(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(keep));
  const unsigned shift = static_cast<unsigned>(keep * 8 - qBits);
  if (shift != 0) {
    for (std::size_t i = keep; i-- > 0;) {
      const unsigned carry = i > 0 ? static_cast<unsigned>(out[i - 1]) << (8 - shift) : 0u;
      out[i] = static_cast<uint8_t>((out[i] >> shift) | carry);
    }
  }
  return out;
}

Bytes DsaSignatureMpis(const Botan::DSA_PrivateKey& key, std::span<const uint8_t> digest,
                       Botan::RandomNumberGenerator& rng) {
  // Botan's "Raw" takes the message as the number to sign. Handing it the
  // already-truncated digest keeps the DSA rule (leftmost bits of q's size)
  // here rather than relying on how the library shortens a longer input.
  const std::vector<uint8_t> input = DsaInputFromDigest(digest, key.get_group().q_bits());
  Botan::PK_Signer signer(key, rng, "Raw", Botan::IEEE_1363);
  const std::vector<uint8_t> rs = signer.sign_message(input, rng);
  const std::size_t half = rs.size() / 2;
  Bytes mpis;
  PutMpi(mpis, Botan::BigInt(rs.data(), half));
  PutMpi(mpis, Botan::BigInt(rs.data() + half, half));
  return mpis;
}

}  // namespace TarnwickEngine::OpenPgp
