/*
 * Finds a key's secret packet by way of its public one. The public export is searched for the body
 * whose fingerprint is the key's, and the secret export for a body that begins with those same
 * octets, since a secret-key packet repeats the public fields first. If either search fails there
 * is no result.
 */
#include "engine/messages/SecretKeyBodies.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "engine/keys/SignaturePackets.h"
#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine::Messages {
namespace {

namespace SP = SignaturePackets;

// The body of the packet with one of the tags whose wanted(body) holds, or none.
template <typename Wanted>
std::optional<std::span<const std::uint8_t>> FindPacket(std::span<const std::uint8_t> packets, std::uint8_t tag,
                                                        std::uint8_t subkeyTag, Wanted&& wanted) {
  std::vector<SP::Packet> split;
  // An export that does not split cleanly gives no body, even if a wanted packet came before the
  // fault.
  if (!SP::SplitPackets(packets, split)) return std::nullopt;
  for (const SP::Packet& packet : split) {
    if ((packet.tag == tag || packet.tag == subkeyTag) && wanted(packet.body)) return packet.body;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Rnp::SecureBytes> SecretBodyOf(rnp_key_handle_t key) {
  const std::string fingerprint = Rnp::Fingerprint(key);
  const Rnp::SecureBytes publicKey = Rnp::Export(key, RNP_KEY_EXPORT_PUBLIC);
  const auto publicBody =
      FindPacket(publicKey, OpenPgp::kTagPublicKey, OpenPgp::kTagPublicSubkey, [&](std::span<const std::uint8_t> body) {
        // A v4 fingerprint hashes the body length as two octets, so 65535 is the longest body it
        // can describe.
        return body.size() < 0x10000 && Rnp::HexText(OpenPgp::ComputeFingerprint(body)) == fingerprint;
      });
  if (!publicBody) return std::nullopt;
  const Rnp::SecureBytes secretKey = Rnp::Export(key, RNP_KEY_EXPORT_SECRET);
  const auto secretBody =
      FindPacket(secretKey, OpenPgp::kTagSecretKey, OpenPgp::kTagSecretSubkey, [&](std::span<const std::uint8_t> body) {
        // The body must be strictly longer, because secret fields follow the public part; the size
        // test also keeps the comparison within the body.
        return body.size() > publicBody->size() && std::equal(publicBody->begin(), publicBody->end(), body.begin());
      });
  if (!secretBody) return std::nullopt;
  // The match is only a view into the local export, so its octets are copied out before that goes
  // away.
  return Rnp::SecureBytes(secretBody->begin(), secretBody->end());
}

}  // namespace TarnwickEngine::Messages
