// v4 signature packets made with DSA over SHA-256.
#pragma once

#include <botan/dsa.h>
#include <botan/rng.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/openpgp/HashAlgorithms.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/SignatureSubpackets.h"

namespace TarnwickEngine::FastKeys::detail {

// Appends 0xB4, a four-octet length and the user ID: the form a certification
// hashes after the key.
void PutUserIdForHash(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> userId);

// The value DSA signs for a digest: its leftmost qBits bits, as an unsigned
// big-endian number in ceil(qBits / 8) octets (the whole digest when it is no
// longer than that).
std::vector<std::uint8_t> DsaInputFromDigest(std::span<const std::uint8_t> digest, std::size_t qBits);

// The complete signature packet (tag 2). signedData is what precedes the
// signature's own fields in the hash: the key, and the user ID or the subkey,
// each in its hashed form. The subpacket areas must each be under 64 KiB.
OpenPgp::Bytes WriteDsaSignaturePacket(const Botan::DSA_PrivateKey& signer, std::uint8_t signatureType,
                              std::span<const std::uint8_t> signedData, std::span<const std::uint8_t> hashedSubpackets,
                              std::span<const std::uint8_t> unhashedSubpackets, Botan::RandomNumberGenerator& rng);

}  // namespace TarnwickEngine::FastKeys::detail
