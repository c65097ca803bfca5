// Session keys wrapped for an ECDH key (RFC 6637, section 8): a secret shared
// with an ephemeral key (X25519 on Curve25519, ECDH on the other curves), a
// key-wrap key derived from it with the recipient's KDF parameters and
// fingerprint, and the session-key block padded (PKCS #5) and wrapped with
// AES (RFC 3394).
#pragma once

#include <botan/bigint.h>
#include <botan/rng.h>
#include <botan/secmem.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/openpgp/EllipticCurves.h"
#include "engine/openpgp/KeyIdentity.h"

namespace TarnwickEngine::Messages {

struct WrappedSessionKey {
  std::vector<std::uint8_t> ephemeral;  // the ephemeral key's point, in its OpenPGP form
  std::vector<std::uint8_t> wrapped;
};

// True when Botan takes the key's point for a point of its curve.
bool EcdhPointUsable(const OpenPgp::EcdhPublicKey& key);

// The block (algorithm octet, key, sum) wrapped for the recipient with a
// fresh ephemeral key from rng.
WrappedSessionKey EcdhWrap(const OpenPgp::EcdhPublicKey& key, const OpenPgp::Fingerprint& recipient,
                           std::span<const std::uint8_t> block, Botan::RandomNumberGenerator& rng);

// The block unwrapped with the recipient's secret (the MPI as stored); none
// when the ephemeral point, the secret, the wrap's check or the padding fail.
std::optional<Botan::secure_vector<std::uint8_t>> EcdhUnwrap(const OpenPgp::EcdhPublicKey& key,
                                                             const OpenPgp::Fingerprint& recipient,
                                                             const Botan::BigInt& secret,
                                                             std::span<const std::uint8_t> ephemeral,
                                                             std::span<const std::uint8_t> wrapped);

}  // namespace TarnwickEngine::Messages
