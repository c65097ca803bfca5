#include "engine/keygen/Signatures.h"

#include <botan/hash.h>
#include <botan/pubkey.h>

#include <stdexcept>

#include "engine/keygen/FastKeys.h"

namespace TarnwickEngine::FastKeys::detail {

using OpenPgp::Bytes;
using OpenPgp::PutBytes;
using OpenPgp::PutMpi;
using OpenPgp::PutPacket;
using OpenPgp::PutU16;
using OpenPgp::PutU32;
using OpenPgp::PutU8;

void PutUserIdForHash(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> userId) {
  const std::uint64_t length = userId.size();
  out.push_back(0xB4);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), userId.begin(), userId.end());
}

std::vector<std::uint8_t> DsaInputFromDigest(std::span<const std::uint8_t> digest, std::size_t qBits) {
  if (digest.size() * 8 <= qBits) return {digest.begin(), digest.end()};
  // Keep the leftmost qBits bits: whole octets first, then shift the rest
  // right when qBits is not a multiple of 8.
  const std::size_t keep = (qBits + 7) / 8;
  std::vector<std::uint8_t> out(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(keep));
  const unsigned shift = static_cast<unsigned>(keep * 8 - qBits);
  if (shift != 0) {
    for (std::size_t i = keep; i-- > 0;) {
      const unsigned carry = i > 0 ? static_cast<unsigned>(out[i - 1]) << (8 - shift) : 0u;
      out[i] = static_cast<std::uint8_t>((out[i] >> shift) | carry);
    }
  }
  return out;
}

Bytes WriteDsaSignaturePacket(const Botan::DSA_PrivateKey& signer, std::uint8_t signatureType,
                              std::span<const std::uint8_t> signedData, std::span<const std::uint8_t> hashedSubpackets,
                              std::span<const std::uint8_t> unhashedSubpackets, Botan::RandomNumberGenerator& rng) {
  if (hashedSubpackets.size() > 0xFFFF || unhashedSubpackets.size() > 0xFFFF) {
    throw std::length_error("signature subpacket area over 65535 octets");
  }
  // Version through the hashed subpackets: hashed, and then repeated in the packet.
  Bytes fields;
  PutU8(fields, 4);
  PutU8(fields, signatureType);
  PutU8(fields, static_cast<std::uint8_t>(kAlgorithmDsa));
  PutU8(fields, static_cast<std::uint8_t>(OpenPgp::kHashSha256));
  PutU16(fields, static_cast<std::uint16_t>(hashedSubpackets.size()));
  PutBytes(fields, hashedSubpackets);

  Bytes trailer;
  PutU8(trailer, 4);
  PutU8(trailer, 0xFF);
  PutU32(trailer, static_cast<std::uint32_t>(fields.size()));

  const auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
  sha256->update(signedData.data(), signedData.size());
  sha256->update(fields);
  sha256->update(trailer);
  const Botan::secure_vector<std::uint8_t> digest = sha256->final();

  // Botan's "Raw" takes the message as the number to sign. Handing it the
  // already-truncated digest keeps the DSA rule (leftmost bits of q's size)
  // here rather than relying on how the library shortens a longer input.
  const Botan::DL_Group& group = signer.get_group();
  const std::vector<std::uint8_t> input = DsaInputFromDigest(digest, group.q_bits());
  Botan::PK_Signer dsa(signer, rng, "Raw", Botan::IEEE_1363);
  const std::vector<std::uint8_t> rs = dsa.sign_message(input, rng);
  const std::size_t half = rs.size() / 2;
  const Botan::BigInt r(rs.data(), half);
  const Botan::BigInt s(rs.data() + half, half);

  Bytes body = fields;
  PutU16(body, static_cast<std::uint16_t>(unhashedSubpackets.size()));
  PutBytes(body, unhashedSubpackets);
  PutU8(body, digest[0]);  // the left 16 bits of the hash, for a quick check
  PutU8(body, digest[1]);
  PutMpi(body, r);
  PutMpi(body, s);

  Bytes packet;
  PutPacket(packet, OpenPgp::kTagSignature, body);
  return packet;
}

}  // namespace TarnwickEngine::FastKeys::detail
