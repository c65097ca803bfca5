/*
 * Hashes a framed public-key body with SHA-1 into a 20-octet fingerprint, then takes the key ID
 * from that fingerprint's last eight octets.
 */
#include "engine/openpgp/KeyIdentity.h"

#include <botan/hash.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace TarnwickEngine::OpenPgp {

Fingerprint ComputeFingerprint(std::span<const uint8_t> publicBody) {
  // The frame's length field has two octets, so a longer body would be hashed under a truncated
  // length.
  if (publicBody.size() > 0xFFFF) {
    throw std::length_error("public-key body over 65535 octets");
  }
  std::vector<uint8_t> framed;
  framed.reserve(publicBody.size() + 3);
  PutKeyForHash(framed, publicBody);
  const auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  sha1->update(framed.data(), framed.size());
  Fingerprint fingerprint{};
  sha1->final(fingerprint.data());
  return fingerprint;
}

KeyId KeyIdOf(const Fingerprint& fingerprint) {
  KeyId id{};
  std::copy(fingerprint.end() - id.size(), fingerprint.end(), id.begin());
  return id;
}

}  // namespace TarnwickEngine::OpenPgp
