// The elliptic curves OpenPGP keys name by OID (RFC 6637, RFC 4880bis), with
// Botan's names, and the public part of an ECDH key: its curve, its point and
// the parameters of its key derivation (RFC 6637, sections 8 and 9), with the
// parameter block that derivation hashes.
#pragma once

#include <botan/secmem.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PacketEncoding.h"

namespace TarnwickEngine::OpenPgp {

struct EllipticCurve {
  std::uint8_t oidLength;
  std::array<std::uint8_t, 10> oid;  // DER content octets, as key packets hold them
  const char* botanName;
  std::size_t fieldBytes;
  // Curve25519's points are 0x40 then the 32 octets of X25519, and its
  // secrets are stored as the big-endian number of X25519's little-endian
  // octets; the other curves' points are uncompressed (0x04, x, y).
  bool x25519;

  std::span<const std::uint8_t> Oid() const { return std::span(oid).first(oidLength); }
  // The length of a point in its OpenPGP form.
  std::size_t PointBytes() const { return x25519 ? 1 + fieldBytes : 1 + 2 * fieldBytes; }
};

inline constexpr EllipticCurve kEllipticCurves[] = {
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, "secp256r1", 32, false},
    {5, {0x2B, 0x81, 0x04, 0x00, 0x22}, "secp384r1", 48, false},
    {5, {0x2B, 0x81, 0x04, 0x00, 0x23}, "secp521r1", 66, false},
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}, "brainpool256r1", 32, false},
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B}, "brainpool384r1", 48, false},
    {9, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D}, "brainpool512r1", 64, false},
    {5, {0x2B, 0x81, 0x04, 0x00, 0x0A}, "secp256k1", 32, false},
    {10, {0x2B, 0x06, 0x01, 0x04, 0x01, 0x97, 0x55, 0x01, 0x05, 0x01}, "Curve25519", 32, true},
};

// The curve of that OID, or null.
const EllipticCurve* FindEllipticCurve(std::span<const std::uint8_t> oid);

// The curves of signing keys only, which have no entry above: Ed25519 for
// EdDSA, and SM2's curve, which RNP reads too.
inline constexpr std::array<std::uint8_t, 9> kEd25519Oid{0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01};
inline constexpr std::array<std::uint8_t, 8> kSm2CurveOid{0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D};

inline constexpr std::uint8_t kPointUncompressed = 0x04;
inline constexpr std::uint8_t kPointNative = 0x40;

// The hash and key-wrap cipher (RFC 4880 numbers) an ECDH key derives and
// wraps its session keys with.
struct EcdhKdf {
  std::uint8_t hash = 0;
  std::uint8_t wrap = 0;
};

struct EcdhPublicKey {
  const EllipticCurve* curve = nullptr;
  std::vector<std::uint8_t> point;  // in its OpenPGP form, of the curve's length
  EcdhKdf kdf;
};

// The fields of a v4 ECDH key body after its algorithm octet: the curve's
// OID, the point, the KDF parameters (length 3, reserved 1, hash, cipher).
// None for a curve not listed, a point not of its curve's form, or
// parameters other than SHA-256/384/512 with AES-128/192/256.
std::optional<EcdhPublicKey> ReadEcdhPublicKey(Reader& reader);

// The parameter block the key derivation hashes after the shared secret:
// the curve's OID with its length, the algorithm (18), the KDF parameters,
// "Anonymous Sender    " and the recipient key's fingerprint.
std::vector<std::uint8_t> EcdhKdfParameters(const EcdhPublicKey& key, const Fingerprint& recipient);

// The key-wrap key: the first octets of Hash(00 00 00 01 || shared secret ||
// parameters), as long as the wrap cipher's key.
Botan::secure_vector<std::uint8_t> EcdhKeyWrapKey(const EcdhKdf& kdf, std::span<const std::uint8_t> sharedSecret,
                                                  std::span<const std::uint8_t> parameters);

}  // namespace TarnwickEngine::OpenPgp
