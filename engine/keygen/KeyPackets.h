// Bodies of v4 public-key and secret-key packets for DSA and ElGamal keys.
#pragma once

#include <botan/bigint.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/openpgp/PacketEncoding.h"

namespace TarnwickEngine::FastKeys::detail {

// Version 4, creation time, algorithm, then the public MPIs in order
// (DSA: p, q, g, y; ElGamal: p, g, y).
std::vector<std::uint8_t> WritePublicBody(std::uint32_t creationTime, std::uint8_t algorithm,
                                          std::initializer_list<const Botan::BigInt*> mpis);

// The unprotected secret-key body: the public body, string-to-key usage 0,
// the secret MPIs, and their two-octet checksum.
OpenPgp::Bytes WriteUnprotectedSecretBody(std::span<const std::uint8_t> publicBody,
                                 std::initializer_list<const Botan::BigInt*> secretMpis);

// Sum of the octets, modulo 65536: the check value after unprotected secret MPIs.
std::uint16_t SecretChecksum(std::span<const std::uint8_t> secretMpiOctets);

}  // namespace TarnwickEngine::FastKeys::detail
