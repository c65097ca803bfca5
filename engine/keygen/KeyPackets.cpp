/*
 * Serializes the bodies of v4 public-key and secret-key packets, without packet headers. The
 * secret writer takes a finished public body, copies its octets unchanged and puts the secret part
 * after them.
 */
#include "engine/keygen/KeyPackets.h"

namespace TarnwickEngine::FastKeys::detail {

using OpenPgp::Bytes;
using OpenPgp::PutBytes;
using OpenPgp::PutMpi;
using OpenPgp::PutU16;
using OpenPgp::PutU32;
using OpenPgp::PutU8;

std::vector<std::uint8_t> WritePublicBody(std::uint32_t creationTime, std::uint8_t algorithm,
                                          std::initializer_list<const Botan::BigInt*> mpis) {
  Bytes body;
  PutU8(body, 4);
  PutU32(body, creationTime);
  PutU8(body, algorithm);
  for (const Botan::BigInt* mpi : mpis) PutMpi(body, *mpi);
  return {body.begin(), body.end()};
}

Bytes WriteUnprotectedSecretBody(std::span<const std::uint8_t> publicBody,
                                 std::initializer_list<const Botan::BigInt*> secretMpis) {
  Bytes body;
  PutBytes(body, publicBody);
  PutU8(body, 0);  // string-to-key usage 0: the secret follows in the clear
  // An offset, not a pointer, because appending the MPIs may move the buffer. It lies after the
  // usage octet, so the checksum leaves that out but counts the MPIs' length octets.
  const std::size_t secretStart = body.size();
  for (const Botan::BigInt* mpi : secretMpis) PutMpi(body, *mpi);
  const std::span<const std::uint8_t> secret(body.data() + secretStart, body.size() - secretStart);
  PutU16(body, SecretChecksum(secret));
  return body;
}

std::uint16_t SecretChecksum(std::span<const std::uint8_t> secretMpiOctets) {
  std::uint32_t sum = 0;
  for (std::uint8_t octet : secretMpiOctets) sum += octet;
  // A single secret MPI of value 1 is 00 01 01, which gives 2.
  return static_cast<std::uint16_t>(sum);
}

}  // namespace TarnwickEngine::FastKeys::detail
