// Putting keys together: key material from a canned group, the key packets,
// and the self-signatures that bind a user ID and a subkey to the primary.
#include "engine/keygen/FastKeys.h"

#include <botan/dsa.h>
#include <botan/elgamal.h>

#include <limits>

#include "engine/keygen/CannedGroups.h"
#include "engine/keygen/KeyPackets.h"
#include "engine/keygen/Signatures.h"
#include "engine/openpgp/PacketEncoding.h"

namespace TarnwickEngine::FastKeys {
namespace {

using OpenPgp::Bytes;

constexpr std::uint8_t kFlagsCertifySign = 0x03;
constexpr std::uint8_t kFlagsEncrypt = 0x0C;  // communications and storage
constexpr std::uint8_t kFeatureModificationDetection = 0x01;

void PutU32Subpacket(Bytes& out, std::uint8_t type, std::uint32_t value) {
  Bytes data;
  OpenPgp::PutU32(data, value);
  OpenPgp::PutSubpacket(out, type, data);
}

void PutOctetSubpacket(Bytes& out, std::uint8_t type, std::uint8_t value) {
  const std::uint8_t data[1] = {value};
  OpenPgp::PutSubpacket(out, type, data);
}

void PutIssuerFingerprint(Bytes& out, const Fingerprint& issuer) {
  Bytes data;
  OpenPgp::PutU8(data, 4);  // key version of the fingerprint that follows
  OpenPgp::PutBytes(data, issuer);
  OpenPgp::PutSubpacket(out, OpenPgp::kSubIssuerFingerprint, data);
}

// The unhashed area both signatures carry: the issuer's key ID, for readers
// that look for a key by ID.
Bytes UnhashedIssuer(const KeyId& issuer) {
  Bytes area;
  OpenPgp::PutSubpacket(area, OpenPgp::kSubIssuer, issuer);
  return area;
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

  Bytes hashed;
  PutU32Subpacket(hashed, OpenPgp::kSubCreationTime, request.creationTime);
  if (request.expirationSeconds != 0) PutU32Subpacket(hashed, OpenPgp::kSubKeyExpiration, request.expirationSeconds);
  PutOctetSubpacket(hashed, OpenPgp::kSubKeyFlags, kFlagsCertifySign);
  if (!preferences.empty()) OpenPgp::PutSubpacket(hashed, OpenPgp::kSubPreferredSymmetric, preferences);
  if (!hashPreferences.empty()) OpenPgp::PutSubpacket(hashed, OpenPgp::kSubPreferredHash, hashPreferences);
  if (!compressionPreferences.empty()) {
    OpenPgp::PutSubpacket(hashed, OpenPgp::kSubPreferredCompression, compressionPreferences);
  }
  PutOctetSubpacket(hashed, OpenPgp::kSubFeatures, kFeatureModificationDetection);
  PutIssuerFingerprint(hashed, fingerprint);

  std::vector<std::uint8_t> signedData;
  OpenPgp::PutKeyForHash(signedData, publicBody);
  detail::PutUserIdForHash(signedData, request.userId);

  out.packets.clear();
  OpenPgp::PutPacket(out.packets, OpenPgp::kTagSecretKey, secretBody);
  OpenPgp::PutPacket(out.packets, OpenPgp::kTagUserId, request.userId);
  const Bytes certification = detail::WriteDsaSignaturePacket(
      key, OpenPgp::kSigPositiveCertification, signedData, hashed, UnhashedIssuer(OpenPgp::KeyIdOf(fingerprint)), rng);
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

  Bytes hashed;
  PutU32Subpacket(hashed, OpenPgp::kSubCreationTime, request.creationTime);
  if (request.expirationSeconds != 0) PutU32Subpacket(hashed, OpenPgp::kSubKeyExpiration, request.expirationSeconds);
  PutOctetSubpacket(hashed, OpenPgp::kSubKeyFlags, kFlagsEncrypt);
  PutIssuerFingerprint(hashed, primary.fingerprint);

  std::vector<std::uint8_t> signedData;
  OpenPgp::PutKeyForHash(signedData, primary.publicBody);
  OpenPgp::PutKeyForHash(signedData, publicBody);

  const Botan::DSA_PrivateKey signer(rng, Botan::DL_Group(primary.p, primary.q, primary.g), primary.x);
  // A key put together by hand rather than by the parser could pair x with
  // the wrong y; its binding signature would then verify nowhere.
  if (signer.get_y() != primary.y) return Status::InconsistentKey;
  const Bytes binding = detail::WriteDsaSignaturePacket(signer, OpenPgp::kSigSubkeyBinding, signedData, hashed,
                                                        UnhashedIssuer(primary.keyId), rng);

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
