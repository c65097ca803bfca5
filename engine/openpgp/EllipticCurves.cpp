/*
 * Reads the public fields of an ECDH key and derives from them the key that wraps a session key. A
 * key that ReadEcdhPublicKey accepts has a listed curve, a point of that curve's length and
 * prefix, and a permitted hash and cipher. EcdhKdfParameters turns it into the parameter block,
 * which EcdhKeyWrapKey then hashes with the shared secret.
 */
#include "engine/openpgp/EllipticCurves.h"

#include <botan/kdf.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/openpgp/HashAlgorithms.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"
#include "engine/openpgp/SymmetricAlgorithms.h"

namespace TarnwickEngine::OpenPgp {
namespace {

// Counts the three octets after it: reserved, hash and cipher.
constexpr std::uint8_t kKdfFieldLength = 3;
constexpr std::uint8_t kKdfReserved = 1;
// Twenty octets with the four trailing spaces, which are hashed too: trimming them would change
// every derived key.
constexpr std::string_view kAnonymousSender = "Anonymous Sender    ";

bool IsKdfHash(std::uint8_t hash) { return hash == kHashSha256 || hash == kHashSha384 || hash == kHashSha512; }

// The wraps of RFC 3394: AES only.
bool IsKeyWrap(std::uint8_t cipher) { return cipher >= 7 && cipher <= kSymmetricAes256; }

// An octet count, then that many octets.
bool ReadCounted(Reader& reader, std::span<const std::uint8_t> whole, std::span<const std::uint8_t>& field) {
  std::uint8_t length = 0;
  if (!reader.ReadU8(length)) return false;
  // Taken after the count octet, so it is the offset of the field's first octet in whole; Skip
  // must succeed before subspan, which does not check its bounds.
  const std::size_t start = reader.Position();
  if (!reader.Skip(length)) return false;
  field = whole.subspan(start, length);
  return true;
}

}  // namespace

const EllipticCurve* FindEllipticCurve(std::span<const std::uint8_t> oid) {
  for (const EllipticCurve& curve : kEllipticCurves) {
    const auto known = curve.Oid();
    // The four-iterator form compares lengths as well, so a mere prefix of a listed OID does not
    // match.
    if (std::equal(known.begin(), known.end(), oid.begin(), oid.end())) return &curve;
  }
  return nullptr;
}

std::optional<EcdhPublicKey> ReadEcdhPublicKey(Reader& reader) {
  // The reader hands out no spans of its own, so the fields are read from
  // the whole buffer it walks.
  const std::span<const std::uint8_t> whole = reader.Span(0, reader.Position() + reader.Remaining());
  std::span<const std::uint8_t> oid;
  if (!ReadCounted(reader, whole, oid)) return std::nullopt;
  EcdhPublicKey key;
  key.curve = FindEllipticCurve(oid);
  if (key.curve == nullptr) return std::nullopt;
  Botan::BigInt point;
  // An MPI drops leading zeros, but the prefix octet is not zero, so the size is exact: 65 octets
  // for secp256r1, 33 for Curve25519. It also makes reading point[0] below possible.
  if (!reader.ReadMpi(point) || point.bytes() != key.curve->PointBytes()) return std::nullopt;
  key.point = Botan::BigInt::encode(point);
  if (key.point[0] != (key.curve->x25519 ? kPointNative : kPointUncompressed)) return std::nullopt;
  std::span<const std::uint8_t> kdf;
  // The size is tested before kdf[0] is read. A field of 03 01 08 07 gives hash 8 and cipher 7,
  // SHA-256 with AES-128.
  if (!ReadCounted(reader, whole, kdf) || kdf.size() != kKdfFieldLength || kdf[0] != kKdfReserved) {
    return std::nullopt;
  }
  key.kdf = {kdf[1], kdf[2]};
  if (!IsKdfHash(key.kdf.hash) || !IsKeyWrap(key.kdf.wrap)) return std::nullopt;
  return key;
}

// Needs a key with its curve set. For secp256r1 and a 20-octet fingerprint the block is 1 + 8 + 5
// + 20 + 20 = 54 octets.
std::vector<std::uint8_t> EcdhKdfParameters(const EcdhPublicKey& key, const Fingerprint& recipient) {
  const auto oid = key.curve->Oid();
  std::vector<std::uint8_t> out;
  out.reserve(1 + oid.size() + 5 + kAnonymousSender.size() + recipient.size());
  out.push_back(static_cast<std::uint8_t>(oid.size()));
  out.insert(out.end(), oid.begin(), oid.end());
  out.push_back(kPublicKeyEcdh);
  out.insert(out.end(), {kKdfFieldLength, kKdfReserved, key.kdf.hash, key.kdf.wrap});
  out.insert(out.end(), kAnonymousSender.begin(), kAnonymousSender.end());
  out.insert(out.end(), recipient.begin(), recipient.end());
  return out;
}

Botan::secure_vector<std::uint8_t> EcdhKeyWrapKey(const EcdhKdf& kdf, std::span<const std::uint8_t> sharedSecret,
                                                  std::span<const std::uint8_t> parameters) {
  const HashAlgorithm* hash = FindHashAlgorithm(kdf.hash);
  const SymmetricAlgorithm* wrap = FindSymmetricAlgorithm(kdf.wrap);
  // Unknown numbers throw here, whereas the reader above answers with none.
  if (hash == nullptr || wrap == nullptr) throw std::invalid_argument("ECDH parameters not read here");
  // SP 800-56A's one-step derivation is RFC 6637's: the counter, the secret, the parameters.
  const auto derivation = Botan::KDF::create_or_throw("SP800-56A(" + std::string(hash->botanName) + ")");
  // The salt is empty and the parameters go in as the label. AES-128 takes 16 of SHA-256's 32
  // octets. The secret is hashed at the length given, so a dropped leading zero would yield
  // another key.
  return derivation->derive_key(wrap->keyLength, sharedSecret.data(), sharedSecret.size(), nullptr, 0,
                                parameters.data(), parameters.size());
}

}  // namespace TarnwickEngine::OpenPgp
