// Fast OpenPGP key building: v4 DSA primary keys and ElGamal subkeys made in
// canned groups, so that a new key takes milliseconds. The packets are
// written here directly and come out as binary OpenPGP that RNP and GnuPG
// import.
//
// A primary key comes out as a transferable secret key: secret-key packet
// (secret unprotected, with its checksum), user-ID packet, and a positive
// certification over both. A subkey comes out as a secret-subkey packet and
// its binding signature, to be appended after the primary's packets. Both
// signatures are DSA over SHA-256, made by the primary. Nothing expires
// unless an expiration is asked for.
//
// The output holds the unprotected secret: it lives in a secure_vector and is
// meant to go straight into a key store that protects it.
#pragma once

#include <botan/bigint.h>
#include <botan/rng.h>
#include <botan/secmem.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"

namespace TarnwickEngine::FastKeys {

using OpenPgp::Fingerprint;
using OpenPgp::KeyId;

inline constexpr int kAlgorithmElGamal = OpenPgp::kPublicKeyElGamal;  // encrypt only
inline constexpr int kAlgorithmDsa = OpenPgp::kPublicKeyDsa;

enum class Status {
  Ok,
  NoCannedGroup,       // no canned group for that algorithm and size
  BadArgument,         // empty user ID, a symmetric algorithm outside 1..255,
                       // a subkey older than its primary, an oversized field
  MalformedPacket,     // truncated, bad header or length, bad MPI, trailing bytes
  NotSecretKey,        // the first packet is not a secret-key packet
  UnsupportedVersion,  // not a version 4 key
  WrongAlgorithm,      // not a DSA key
  UnsupportedKey,      // DSA parameters SHA-256 signing can't serve (q over
                       // 256 bits) or beyond sane sizes (p over 16384 bits)
  ProtectedSecret,     // the secret is encrypted (string-to-key usage not 0)
  BadChecksum,         // the secret's two-octet checksum does not match
  InconsistentKey,     // x, y, g do not fit together in the group
  CryptoFailure,       // the random source or a cryptographic operation failed
};

// A short English name for a status, for logs.
const char* StatusText(Status status);

// True for DSA (17) with 1024 bits and ElGamal (16) with 1024, 1536, 2048,
// 3072, 4096, 6144 or 8192 bits.
bool HasCannedGroup(int algorithm, std::uint32_t bits);

// The size of the smallest canned group of the algorithm that is at least
// bits long, or 0 when there is none that large.
std::uint32_t CannedGroupBitsAtLeast(int algorithm, std::uint32_t bits);

struct PrimaryKeyRequest {
  std::span<const std::uint8_t> userId;  // the user ID's octets, usually UTF-8
  std::uint32_t creationTime = 0;        // seconds since 1970, UTC
  // Symmetric algorithm numbers in order of preference (e.g. 3 for CAST5);
  // empty leaves the preference out.
  std::vector<int> preferredSymmetric;
  // Hash algorithms in order of preference. A key without them tells its peers
  // to sign for it with SHA-1, which current implementations rightly refuse to
  // trust; so by default SHA-256, SHA-512, SHA-384, SHA-224.
  std::vector<int> preferredHashes{8, 10, 9, 11};
  // Compression algorithms in order of preference: ZIP, ZLIB, none.
  std::vector<int> preferredCompression{1, 2, 0};
  std::uint32_t expirationSeconds = 0;  // after creation; 0 means never
};

struct SubkeyRequest {
  std::uint32_t bits = 2048;            // size of the ElGamal group
  std::uint32_t creationTime = 0;       // not before the primary's
  std::uint32_t expirationSeconds = 0;  // after creation; 0 means never
};

struct BuiltKey {
  Botan::secure_vector<std::uint8_t> packets;
  Fingerprint fingerprint{};  // of the key built (the subkey, for a subkey)
  KeyId keyId{};
};

// A v4 DSA primary key read back from its unprotected secret-key packet.
struct DsaSecretKey {
  std::uint32_t creationTime = 0;
  Botan::BigInt p, q, g, y;
  Botan::BigInt x;                       // wiped when destroyed
  std::vector<std::uint8_t> publicBody;  // the public-key body exactly as read
  Fingerprint fingerprint{};
  KeyId keyId{};
};

// Makes a DSA 1024 primary key with one user ID and its self-certification.
// On failure out is left empty.
Status BuildPrimaryDsaKey(const PrimaryKeyRequest& request, Botan::RandomNumberGenerator& rng, BuiltKey& out);

// Reads the first packet of data, which must be a v4 DSA secret-key packet
// with its secret in the clear (string-to-key usage 0), as RNP exports an
// unprotected key or BuildPrimaryDsaKey writes one. Either header format is
// taken. Whatever follows the first packet (the rest of a transferable key) is
// not looked at. Checks the checksum, and that y = g^x and g^q = 1 mod p.
Status ParseDsaSecretKeyPacket(std::span<const std::uint8_t> data, DsaSecretKey& out);

// Makes an ElGamal subkey in the canned group of request.bits and its binding
// signature by primary. On failure out is left empty.
Status BuildElGamalSubkey(const DsaSecretKey& primary, const SubkeyRequest& request, Botan::RandomNumberGenerator& rng,
                          BuiltKey& out);

// The same, from the primary's unprotected secret-key packet.
Status BuildElGamalSubkey(std::span<const std::uint8_t> primarySecretPacket, const SubkeyRequest& request,
                          Botan::RandomNumberGenerator& rng, BuiltKey& out);

}  // namespace TarnwickEngine::FastKeys
