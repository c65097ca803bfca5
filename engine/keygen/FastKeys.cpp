// Putting keys together: key material from a canned group, the key packets,
// and the self-signatures that bind a user ID and a subkey to the primary.
#include "engine/keygen/FastKeys.h"

#include <botan/dsa.h>
#include <botan/elgamal.h>
#include <botan/hash.h>

#include <limits>

#include "engine/keygen/CannedGroups.h"
#include "engine/keygen/KeyPackets.h"
#include "engine/openpgp/HashAlgorithms.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/SignatureSubpackets.h"
#include "engine/openpgp/SignatureWriter.h"

namespace TarnwickEngine::FastKeys {
namespace {

using OpenPgp::Bytes;

constexpr std::uint8_t kFlagsCertifySign = 0x03;
constexpr std::uint8_t kFlagsEncrypt = 0x0C;  // communications and storage
constexpr std::uint8_t kFeatureModificationDetection = 0x01;

void PutOctetSubpacket(Bytes& out, std::uint8_t type, std::uint8_t value) {
  const std::uint8_t data[1] = {value};
  OpenPgp::PutSubpacket(out, type, data);
}

// The hashed subpackets both self-signatures open with: when the key was
// made, its lifetime if it has one, and what the key is for.
Bytes SelfSignatureArea(std::uint32_t creationTime, std::uint32_t expirationSeconds, std::uint8_t flags) {
  Bytes area;
  OpenPgp::PutU32Subpacket(area, OpenPgp::kSubCreationTime, creationTime);
  if (expirationSeconds != 0) OpenPgp::PutU32Subpacket(area, OpenPgp::kSubKeyExpiration, expirationSeconds);
  PutOctetSubpacket(area, OpenPgp::kSubKeyFlags, flags);
  return area;
}

// A DSA signature over SHA-256 of signedData (the key, and the user ID or
// the subkey, each in its hashed form), with the issuer's key ID as its
// unhashed area, for readers that look for a key by ID.
Bytes DsaSignaturePacket(const Botan::DSA_PrivateKey& signer, std::uint8_t signatureType,
                         std::span<const std::uint8_t> signedData, std::span<const std::uint8_t> hashedArea,
                         const KeyId& issuer, Botan::RandomNumberGenerator& rng) {
  const Bytes head =
      OpenPgp::SignatureHead(signatureType, kAlgorithmDsa, static_cast<std::uint8_t>(OpenPgp::kHashSha256), hashedArea);
  const auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
  sha256->update(signedData.data(), signedData.size());
  const Botan::secure_vector<std::uint8_t> digest = OpenPgp::FinishSignatureHash(*sha256, head);
  Bytes unhashed;
  OpenPgp::PutSubpacket(unhashed, OpenPgp::kSubIssuer, issuer);
  return OpenPgp::SignaturePacket(head, unhashed, std::span(digest).first<2>(),
                                  OpenPgp::DsaSignatureMpis(signer, digest, rng));
}

// A preference list as subpacket data: algorithm numbers from lowest to 255,
// short enough that the hashed area keeps its two-octet length with room to spare.
bool PutPreferences(Bytes& out, const std::vector<int>& algorithms, int lowest) {
  for (int algorithm : algorithms) {
    if (algorithm < lowest || algorithm > 255) return false;
    OpenPgp::PutU8(out, static_cast<std::uint8_t>(algorithm));
  }
  return out.size() <= 0x1000;
}

Status BuildPrimary(const PrimaryKeyRequest& request, Botan::RandomNumberGenerator& rng, BuiltKey& out) {
  if (request.userId.empty() || request.userId.size() > std::numeric_limits<std::uint32_t>::max()) {
    return Status::BadArgument;
  }
  Bytes preferences;
  Bytes hashPreferences;
  Bytes compressionPreferences;
  if (!PutPreferences(preferences, request.preferredSymmetric, 1) ||
      !PutPreferences(hashPreferences, request.preferredHashes, 1) ||
      !PutPreferences(compressionPreferences, request.preferredCompression, 0)) {
    return Status::BadArgument;
  }

  const Botan::DL_Group* group = detail::CannedGroup(kAlgorithmDsa, 1024);
  const Botan::DSA_PrivateKey key(rng, *group);

  const std::vector<std::uint8_t> publicBody = detail::WritePublicBody(
      request.creationTime, kAlgorithmDsa, {&group->get_p(), &group->get_q(), &group->get_g(), &key.get_y()});
  const Bytes secretBody = detail::WriteUnprotectedSecretBody(publicBody, {&key.get_x()});
  const Fingerprint fingerprint = OpenPgp::ComputeFingerprint(publicBody);

  Bytes hashed = SelfSignatureArea(request.creationTime, request.expirationSeconds, kFlagsCertifySign);
  if (!preferences.empty()) OpenPgp::PutSubpacket(hashed, OpenPgp::kSubPreferredSymmetric, preferences);
  if (!hashPreferences.empty()) OpenPgp::PutSubpacket(hashed, OpenPgp::kSubPreferredHash, hashPreferences);
  if (!compressionPreferences.empty()) {
    OpenPgp::PutSubpacket(hashed, OpenPgp::kSubPreferredCompression, compressionPreferences);
  }
  PutOctetSubpacket(hashed, OpenPgp::kSubFeatures, kFeatureModificationDetection);
  OpenPgp::PutIssuerFingerprint(hashed, fingerprint);

  Bytes signedData;
  OpenPgp::PutKeyForHash(signedData, publicBody);
  OpenPgp::PutUserIdForHash(signedData, request.userId);

  out.packets.clear();
  OpenPgp::PutPacket(out.packets, OpenPgp::kTagSecretKey, secretBody);
  OpenPgp::PutPacket(out.packets, OpenPgp::kTagUserId, request.userId);
  const Bytes certification =
      DsaSignaturePacket(key, OpenPgp::kSigPositiveCertification, signedData, hashed, OpenPgp::KeyIdOf(fingerprint), rng);
  OpenPgp::PutBytes(out.packets, certification);
  out.fingerprint = fingerprint;
  out.keyId = OpenPgp::KeyIdOf(fingerprint);
  return Status::Ok;
}

Status BuildSubkey(const DsaSecretKey& primary, const SubkeyRequest& request, Botan::RandomNumberGenerator& rng,
                   BuiltKey& out) {
  const Botan::DL_Group* group = detail::CannedGroup(kAlgorithmElGamal, request.bits);
  if (group == nullptr) return Status::NoCannedGroup;
  // The binding signature is made at the subkey's creation, which cannot come
  // before the primary that makes it exists.
  if (request.creationTime < primary.creationTime || primary.publicBody.empty()) return Status::BadArgument;

  const Botan::ElGamal_PrivateKey subkey(rng, *group);
  const std::vector<std::uint8_t> publicBody = detail::WritePublicBody(
      request.creationTime, kAlgorithmElGamal, {&group->get_p(), &group->get_g(), &subkey.get_y()});
  const Bytes secretBody = detail::WriteUnprotectedSecretBody(publicBody, {&subkey.get_x()});
  const Fingerprint fingerprint = OpenPgp::ComputeFingerprint(publicBody);

  Bytes hashed = SelfSignatureArea(request.creationTime, request.expirationSeconds, kFlagsEncrypt);
  OpenPgp::PutIssuerFingerprint(hashed, primary.fingerprint);

  Bytes signedData;
  OpenPgp::PutKeyForHash(signedData, primary.publicBody);
  OpenPgp::PutKeyForHash(signedData, publicBody);

  const Botan::DSA_PrivateKey signer(rng, Botan::DL_Group(primary.p, primary.q, primary.g), primary.x);
  // A key put together by hand rather than by the parser could pair x with
  // the wrong y; its binding signature would then verify nowhere.
  if (signer.get_y() != primary.y) return Status::InconsistentKey;
  const Bytes binding = DsaSignaturePacket(signer, OpenPgp::kSigSubkeyBinding, signedData, hashed, primary.keyId, rng);

  out.packets.clear();
  OpenPgp::PutPacket(out.packets, OpenPgp::kTagSecretSubkey, secretBody);
  OpenPgp::PutBytes(out.packets, binding);
  out.fingerprint = fingerprint;
  out.keyId = OpenPgp::KeyIdOf(fingerprint);
  return Status::Ok;
}

// Runs a builder so that no exception leaves the room and a failed build
// leaves nothing behind.
template <class Build>
Status Guarded(BuiltKey& out, Build build) {
  BuiltKey result;
  Status status;
  try {
    status = build(result);
  } catch (...) {
    status = Status::CryptoFailure;  // Botan's exceptions and bad_alloc alike
  }
  out = status == Status::Ok ? std::move(result) : BuiltKey{};
  return status;
}

}  // namespace

const char* StatusText(Status status) {
  switch (status) {
    case Status::Ok: return "ok";
    case Status::NoCannedGroup: return "no canned group for that algorithm and size";
    case Status::BadArgument: return "bad argument";
    case Status::MalformedPacket: return "malformed packet";
    case Status::NotSecretKey: return "not a secret-key packet";
    case Status::UnsupportedVersion: return "unsupported key version";
    case Status::WrongAlgorithm: return "not a DSA key";
    case Status::UnsupportedKey: return "unsupported DSA parameters";
    case Status::ProtectedSecret: return "secret key is protected";
    case Status::BadChecksum: return "secret key checksum mismatch";
    case Status::InconsistentKey: return "inconsistent key values";
    case Status::CryptoFailure: return "cryptographic operation failed";
  }
  return "unknown status";
}

Status BuildPrimaryDsaKey(const PrimaryKeyRequest& request, Botan::RandomNumberGenerator& rng, BuiltKey& out) {
  return Guarded(out, [&](BuiltKey& result) { return BuildPrimary(request, rng, result); });
}

Status BuildElGamalSubkey(const DsaSecretKey& primary, const SubkeyRequest& request, Botan::RandomNumberGenerator& rng,
                          BuiltKey& out) {
  return Guarded(out, [&](BuiltKey& result) { return BuildSubkey(primary, request, rng, result); });
}

Status BuildElGamalSubkey(std::span<const std::uint8_t> primarySecretPacket, const SubkeyRequest& request,
                          Botan::RandomNumberGenerator& rng, BuiltKey& out) {
  DsaSecretKey primary;
  const Status parsed = ParseDsaSecretKeyPacket(primarySecretPacket, primary);
  if (parsed != Status::Ok) {
    out = BuiltKey{};
    return parsed;
  }
  return BuildElGamalSubkey(primary, request, rng, out);
}

}  // namespace TarnwickEngine::FastKeys
