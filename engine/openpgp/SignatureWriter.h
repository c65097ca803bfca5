// Writing v4 signature packets (RFC 4880, section 5.2.3): the subpackets
// every signer of the engine puts in, the fields a signature hashes of
// itself and the trailer after them, the packet, and DSA's r and s over a
// digest. The key builder, the certifications and the detached signatures
// all write theirs with these.
#pragma once

#include <botan/dsa.h>
#include <botan/hash.h>
#include <botan/rng.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/openpgp/PacketEncoding.h"

namespace TarnwickEngine::OpenPgp {

// A subpacket holding one four-octet number (a time or a period).
void PutU32Subpacket(Bytes& area, uint8_t type, uint32_t value);
// The issuer fingerprint subpacket of a v4 key.
void PutIssuerFingerprint(Bytes& area, std::span<const uint8_t> fingerprint);

// Appends 0xB4, a four-octet length and the user ID: the form a
// certification hashes after the key. Throws std::length_error past 2^32 - 1.
void PutUserIdForHash(Bytes& out, std::span<const uint8_t> userId);

// Version 4, the signature type, the algorithms and the hashed subpacket
// area with its length: what the signature hashes of itself, and the start
// of its packet. Throws std::length_error for an area over 65535 octets.
Bytes SignatureHead(uint8_t type, uint8_t publicKeyAlgorithm, uint8_t hashAlgorithm,
                    std::span<const uint8_t> hashedArea);

// Appends the v4 trailer hashed after the head: 4, 0xFF, the head's length.
void PutSignatureTrailer(Bytes& out, std::size_t headLength);

// Hashes the head and its trailer after what the hash has taken so far, and
// gives the digest.
Botan::secure_vector<uint8_t> FinishSignatureHash(Botan::HashFunction& hash, std::span<const uint8_t> head);

// The signature packet (tag 2): the head, the unhashed area with its length,
// the digest's left 16 bits and the signature's MPIs. Throws
// std::length_error for an unhashed area over 65535 octets.
Bytes SignaturePacket(std::span<const uint8_t> head, std::span<const uint8_t> unhashedArea,
                      std::span<const uint8_t, 2> left16, std::span<const uint8_t> mpis);

// The value DSA signs for a digest: its leftmost qBits bits, as an unsigned
// big-endian number in ceil(qBits / 8) octets (the whole digest when it is no
// longer than that).
std::vector<uint8_t> DsaInputFromDigest(std::span<const uint8_t> digest, std::size_t qBits);

// DSA over a digest: r and s, as the two MPIs of the signature.
Bytes DsaSignatureMpis(const Botan::DSA_PrivateKey& key, std::span<const uint8_t> digest,
                       Botan::RandomNumberGenerator& rng);

}  // namespace TarnwickEngine::OpenPgp
