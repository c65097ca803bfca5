/*
 * Walks the body of a key or signature packet field by field and answers only whether its
 * structure holds, without keeping a value or verifying any cryptography. One Reader moves forward
 * through the body, and each helper leaves it just behind what it skipped, so the helpers must run
 * in the order of the fields on the wire. The algorithm octet decides how many MPIs follow and
 * whether a curve comes before them. The first field that is cut short, out of range or unknown
 * ends the walk with false.
 */
#include "engine/keys/KeyPacketShapes.h"

#include <algorithm>
#include <cstddef>

#include "engine/openpgp/EllipticCurves.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"

namespace TarnwickEngine::KeyImport {
namespace {

using OpenPgp::Reader;

// The limits RNP reads within.
constexpr std::size_t kMostMpiOctets = 16384 / 8;
constexpr std::size_t kMostOidOctets = 10;
// Counted over both subpacket areas of a signature together: 40 hashed and 25 unhashed ones make
// 65 and are refused.
constexpr std::size_t kMostSubpackets = 64;

constexpr std::uint8_t kVersion2 = 2;
constexpr std::uint8_t kVersion3 = 3;
constexpr std::uint8_t kVersion4 = 4;
constexpr std::uint8_t kKdfLength = 3;
constexpr std::uint8_t kKdfReserved = 1;
constexpr std::size_t kHashLeftOctets = 2;

// Each MPI is a bit count in two octets and then the number, rounded up to whole octets: 9 bits
// take (9 + 7) / 8 = 2 octets, 2048 bits take 256. A bit count of zero is refused.
bool SkipMpis(Reader& reader, int count) {
  for (int i = 0; i < count; ++i) {
    std::uint16_t bits = 0;
    if (!reader.ReadU16(bits)) return false;
    const std::size_t length = (static_cast<std::size_t>(bits) + 7) / 8;
    if (length == 0 || length > kMostMpiOctets || !reader.Skip(length)) return false;
  }
  return true;
}

// A curve OID of a curve RNP knows.
bool SkipCurve(Reader& reader) {
  std::uint8_t length = 0;
  if (!reader.ReadU8(length) || length == 0 || length > kMostOidOctets) return false;
  const std::size_t at = reader.Position();
  if (!reader.Skip(length)) return false;
  const std::span<const std::uint8_t> oid = reader.Span(at, reader.Position());
  // Ed25519 and SM2 are compared on their own, beside the curves FindEllipticCurve looks up.
  return OpenPgp::FindEllipticCurve(oid) != nullptr || std::ranges::equal(oid, OpenPgp::kEd25519Oid) ||
         std::ranges::equal(oid, OpenPgp::kSm2CurveOid);
}

bool IsRsa(std::uint8_t algorithm) {
  return algorithm == OpenPgp::kPublicKeyRsa || algorithm == OpenPgp::kPublicKeyRsaEncryptOnly ||
         algorithm == OpenPgp::kPublicKeyRsaSignOnly;
}

bool SkipPublicMaterial(Reader& reader, std::uint8_t algorithm) {
  switch (algorithm) {
    case OpenPgp::kPublicKeyRsa:
    case OpenPgp::kPublicKeyRsaEncryptOnly:
    case OpenPgp::kPublicKeyRsaSignOnly:
      return SkipMpis(reader, 2);
    case OpenPgp::kPublicKeyDsa:
      return SkipMpis(reader, 4);
    case OpenPgp::kPublicKeyElGamal:
    case OpenPgp::kPublicKeyElGamalEncryptOrSign:
      return SkipMpis(reader, 3);
    case OpenPgp::kPublicKeyEcdsa:
    case OpenPgp::kPublicKeyEdDsa:
    case OpenPgp::kPublicKeySm2:
      return SkipCurve(reader) && SkipMpis(reader, 1);
    case OpenPgp::kPublicKeyEcdh: {
      std::uint8_t length = 0;
      std::uint8_t reserved = 0;
      // After the point come the KDF parameters: a length that must be 3, the reserved octet 1,
      // then the hash and cipher numbers, which are skipped without a look at their values.
      return SkipCurve(reader) && SkipMpis(reader, 1) && reader.ReadU8(length) && length == kKdfLength &&
             reader.ReadU8(reserved) && reserved == kKdfReserved && reader.Skip(2);
    }
    default:
      return false;
  }
}

// A subpacket area: lengths of one, two or five octets, each covering at
// least the type octet, the last one ending the area.
bool SkipSubpackets(Reader& reader, std::size_t areaLength, std::size_t& count) {
  if (reader.Remaining() < areaLength) return false;
  // The area's end is fixed here, and each length below is measured against it, so a subpacket
  // cannot reach into the field after the area.
  const std::size_t end = reader.Position() + areaLength;
  while (reader.Position() < end) {
    // Two octets must be left: a length octet and either the type or the second length octet. This
    // is why the two ReadU8 calls below need no check of their own.
    if (++count > kMostSubpackets || end - reader.Position() < 2) return false;
    std::uint8_t first = 0;
    reader.ReadU8(first);
    std::size_t length = first;
    if (first >= 192 && first < 255) {
      std::uint8_t second = 0;
      reader.ReadU8(second);
      // Two-octet form: 193 followed by 10 gives (1 << 8) + 10 + 192 = 458.
      length = ((static_cast<std::size_t>(first) - 192) << 8) + second + 192;
    } else if (first == 255) {
      std::uint32_t four = 0;
      if (end - reader.Position() < 4 || !reader.ReadU32(four)) return false;
      length = four;
    }
    // The length counts the type octet, so zero is malformed.
    if (length == 0 || end - reader.Position() < length) return false;
    reader.Skip(length);
  }
  return true;
}

int SecretMpis(std::uint8_t algorithm) { return IsRsa(algorithm) ? 4 : 1; }

// An unprotected secret (usage 0): its MPIs and the two-octet sum of their
// octets, which RNP checks as it reads the key.
bool UnprotectedSecretReadable(Reader& reader, std::uint8_t algorithm) {
  if (reader.Remaining() < 2) return false;
  const std::size_t start = reader.Position();
  // The last two octets are the stored checksum; all before them must be MPIs.
  const std::size_t end = start + reader.Remaining() - 2;
  std::uint16_t sum = 0;
  // The sum is kept modulo 65536. Span leaves the reader where it is, so SkipMpis still starts at
  // the first MPI.
  for (const std::uint8_t octet : reader.Span(start, end)) sum = static_cast<std::uint16_t>(sum + octet);
  if (!SkipMpis(reader, SecretMpis(algorithm)) || reader.Position() != end) return false;
  std::uint16_t stored = 0;
  return reader.ReadU16(stored) && stored == sum;
}

int SignatureMpis(std::uint8_t algorithm) {
  switch (algorithm) {
    case OpenPgp::kPublicKeyRsa:
    case OpenPgp::kPublicKeyRsaSignOnly:
      return 1;
    case OpenPgp::kPublicKeyDsa:
    case OpenPgp::kPublicKeyEdDsa:
    case OpenPgp::kPublicKeyEcdsa:
    case OpenPgp::kPublicKeySm2:
    case OpenPgp::kPublicKeyEcdh:
    case OpenPgp::kPublicKeyElGamal:
    case OpenPgp::kPublicKeyElGamalEncryptOrSign:
      return 2;
    default:
      // Zero stands for an algorithm that cannot sign here, encrypt-only RSA among them;
      // SignatureBodyReadable refuses it.
      return 0;
  }
}

}  // namespace

bool KeyBodyReadable(bool secret, std::span<const std::uint8_t> body) {
  Reader reader(body);
  std::uint8_t version = 0;
  std::uint32_t created = 0;
  if (!reader.ReadU8(version) || version < kVersion2 || version > kVersion4 || !reader.ReadU32(created)) {
    return false;
  }
  std::uint16_t days = 0;
  // Versions 2 and 3 carry a validity period in days before the algorithm, and allow RSA only.
  if (version < kVersion4 && !reader.ReadU16(days)) return false;
  std::uint8_t algorithm = 0;
  if (!reader.ReadU8(algorithm) || (version < kVersion4 && !IsRsa(algorithm))) return false;
  if (!SkipPublicMaterial(reader, algorithm)) return false;
  // A public body must end exactly here; a leftover octet makes it unreadable.
  if (!secret) return reader.Remaining() == 0;
  std::uint8_t usage = 0;
  if (!reader.ReadU8(usage)) return false;
  // With any other usage octet the rest is encrypted, so its content is accepted unexamined.
  return usage != 0 || UnprotectedSecretReadable(reader, algorithm);
}

bool SignatureBodyReadable(std::span<const std::uint8_t> body) {
  Reader reader(body);
  std::uint8_t version = 0;
  if (!reader.ReadU8(version)) return false;
  if (version == kVersion2 || version == kVersion3) return true;
  std::uint8_t type = 0;
  std::uint8_t algorithm = 0;
  std::uint8_t hash = 0;
  std::uint16_t hashedLength = 0;
  std::uint16_t unhashedLength = 0;
  std::size_t subpackets = 0;
  // The order of these conditions is the order of the fields. The hashed area must leave at least
  // the two octets of the unhashed length behind it, and the subpacket count runs on from one area
  // to the other.
  if (version != kVersion4 || !reader.ReadU8(type) || !reader.ReadU8(algorithm) || !reader.ReadU8(hash) ||
      !reader.ReadU16(hashedLength) || reader.Remaining() < hashedLength + std::size_t{2} ||
      !SkipSubpackets(reader, hashedLength, subpackets) || !reader.ReadU16(unhashedLength) ||
      !SkipSubpackets(reader, unhashedLength, subpackets) || !reader.Skip(kHashLeftOctets)) {
    return false;
  }
  const int mpis = SignatureMpis(algorithm);
  return mpis > 0 && SkipMpis(reader, mpis) && reader.Remaining() == 0;
}

}  // namespace TarnwickEngine::KeyImport
