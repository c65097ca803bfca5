// Reading a v4 DSA secret-key packet back, to sign with the key it holds.
#include <botan/dl_group.h>

#include "engine/keygen/FastKeys.h"
#include "engine/keygen/KeyPackets.h"
#include "engine/openpgp/PacketEncoding.h"

namespace TarnwickEngine::FastKeys {
namespace {

using OpenPgp::Reader;

// Bounds that keep the consistency check to a modest amount of work on
// hostile input, and q within what a SHA-256 digest can be signed for.
constexpr std::size_t kMaxPBits = 16384;
constexpr std::size_t kMaxQBits = 256;

Status Parse(std::span<const std::uint8_t> data, DsaSecretKey& key) {
  Reader packet(data);
  std::uint8_t tag = 0;
  std::size_t length = 0;
  if (!OpenPgp::ReadPacketHeader(packet, tag, length)) return Status::MalformedPacket;
  if (tag != OpenPgp::kTagSecretKey) return Status::NotSecretKey;
  Reader body(packet.Span(packet.Position(), packet.Position() + length));

  std::uint8_t version = 0;
  std::uint8_t algorithm = 0;
  if (!body.ReadU8(version)) return Status::MalformedPacket;
  if (version != 4) return Status::UnsupportedVersion;
  if (!body.ReadU32(key.creationTime) || !body.ReadU8(algorithm)) return Status::MalformedPacket;
  if (algorithm != kAlgorithmDsa) return Status::WrongAlgorithm;
  if (!body.ReadMpi(key.p) || !body.ReadMpi(key.q) || !body.ReadMpi(key.g) || !body.ReadMpi(key.y)) {
    return Status::MalformedPacket;
  }
  const std::span<const std::uint8_t> publicBody = body.Span(0, body.Position());

  std::uint8_t usage = 0;
  if (!body.ReadU8(usage)) return Status::MalformedPacket;
  if (usage != 0) return Status::ProtectedSecret;
  const std::size_t secretStart = body.Position();
  if (!body.ReadMpi(key.x)) return Status::MalformedPacket;
  const std::span<const std::uint8_t> secret = body.Span(secretStart, body.Position());
  std::uint16_t checksum = 0;
  if (!body.ReadU16(checksum) || body.Remaining() != 0) return Status::MalformedPacket;
  if (checksum != detail::SecretChecksum(secret)) return Status::BadChecksum;

  if (key.p.bits() > kMaxPBits || key.q.bits() > kMaxQBits) return Status::UnsupportedKey;
  // The group must be usable at all (odd p, as Montgomery arithmetic needs,
  // q and g below p) before the powers are taken.
  if (key.p.is_even() || key.q.is_even() || key.q >= key.p || key.g < 2 || key.g >= key.p || key.y < 2 ||
      key.y >= key.p || key.x >= key.q) {
    return Status::InconsistentKey;
  }
  const Botan::DL_Group group(key.p, key.q, key.g);
  if (group.power_g_p(key.q, key.q.bits()) != 1 || group.power_g_p(key.x, key.q.bits()) != key.y) {
    return Status::InconsistentKey;
  }

  key.publicBody.assign(publicBody.begin(), publicBody.end());
  key.fingerprint = OpenPgp::ComputeFingerprint(key.publicBody);
  key.keyId = OpenPgp::KeyIdOf(key.fingerprint);
  return Status::Ok;
}

}  // namespace

Status ParseDsaSecretKeyPacket(std::span<const std::uint8_t> data, DsaSecretKey& out) {
  DsaSecretKey key;
  Status status;
  try {
    status = Parse(data, key);
  } catch (...) {
    status = Status::CryptoFailure;  // Botan's exceptions and bad_alloc alike
  }
  out = status == Status::Ok ? std::move(key) : DsaSecretKey{};
  return status;
}

}  // namespace TarnwickEngine::FastKeys
