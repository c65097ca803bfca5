/*
 * Wraps a session-key block for an ECDH recipient and unwraps it again. Both directions run
 * through SharedSecret and then WrapKey, so the ephemeral private key with the recipient's point,
 * and the recipient's secret with the ephemeral point, end in the same wrapping key. The curve's
 * x25519 flag selects the Botan key class and the form of the point. EcdhWrap expects a key whose
 * point EcdhPointUsable accepts; EcdhUnwrap checks the ephemeral point itself, since that comes
 * with the message.
 */
#include "engine/messages/EcdhSessionKeys.h"

#include <botan/curve25519.h>
#include <botan/ec_group.h>
#include <botan/ecdh.h>
#include <botan/pubkey.h>
#include <botan/rfc3394.h>
#include <botan/system_rng.h>

#include <algorithm>
#include <exception>
#include <new>

namespace TarnwickEngine::Messages {
namespace {

using OpenPgp::EcdhPublicKey;

// RFC 3394 wraps whole units of 8 octets, so the padded block must be a multiple of this.
constexpr std::size_t kPaddingBlock = 8;

// The x coordinate of the shared point, or X25519's output.
Botan::secure_vector<std::uint8_t> SharedSecret(const Botan::PK_Key_Agreement_Key& own,
                                                const EcdhPublicKey& peerKey, std::span<const std::uint8_t> peer,
                                                Botan::RandomNumberGenerator& rng) {
  // "Raw" applies no derivation in Botan, and the length 0 below asks for the secret whole;
  // WrapKey does the derivation OpenPGP needs.
  const Botan::PK_Key_Agreement agreement(own, rng, "Raw");
  // X25519 takes the point without its 0x40.
  if (peerKey.curve->x25519) peer = peer.subspan(1);
  return agreement.derive_key(0, peer.data(), peer.size()).bits_of();
}

// The fingerprint is part of the derivation: with another key's fingerprint the same shared secret
// gives another wrapping key, and the unwrap's check fails.
Botan::SymmetricKey WrapKey(const EcdhPublicKey& key, const OpenPgp::Fingerprint& recipient,
                            const Botan::secure_vector<std::uint8_t>& shared) {
  return Botan::SymmetricKey(OpenPgp::EcdhKeyWrapKey(key.kdf, shared, OpenPgp::EcdhKdfParameters(key, recipient)));
}

// Compares the length first, so point[0] is read only from a point of full length. This judges the
// form alone, not whether the point lies on the curve.
bool IsPoint(const EcdhPublicKey& key, std::span<const std::uint8_t> point) {
  return point.size() == key.curve->PointBytes() &&
         point[0] == (key.curve->x25519 ? OpenPgp::kPointNative : OpenPgp::kPointUncompressed);
}

}  // namespace

bool EcdhPointUsable(const EcdhPublicKey& key) {
  if (!IsPoint(key, key.point)) return false;
  if (key.curve->x25519) return true;  // every 32 octets are an X25519 key
  try {
    const Botan::EC_Group group(key.curve->botanName);
    return group.OS2ECP(key.point.data(), key.point.size()).on_the_curve();
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the key, so it must not become a "not usable".
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

WrappedSessionKey EcdhWrap(const EcdhPublicKey& key, const OpenPgp::Fingerprint& recipient,
                           std::span<const std::uint8_t> block, Botan::RandomNumberGenerator& rng) {
  WrappedSessionKey out;
  Botan::secure_vector<std::uint8_t> shared;
  if (key.curve->x25519) {
    const Botan::Curve25519_PrivateKey ephemeral(rng);
    shared = SharedSecret(ephemeral, key, key.point, rng);
    out.ephemeral.push_back(OpenPgp::kPointNative);
    const std::vector<std::uint8_t> point = ephemeral.public_value();
    // Botan gives the bare 32 octets, hence the prefix pushed before them.
    out.ephemeral.insert(out.ephemeral.end(), point.begin(), point.end());
  } else {
    const Botan::ECDH_PrivateKey ephemeral(rng, Botan::EC_Group(key.curve->botanName));
    shared = SharedSecret(ephemeral, key, key.point, rng);
    out.ephemeral = ephemeral.public_value();  // uncompressed
  }
  // PKCS #5: one to eight octets, each holding their count.
  const std::size_t padded = (block.size() / kPaddingBlock + 1) * kPaddingBlock;
  // A block of 35 octets is padded to (35 / 8 + 1) * 8 = 40 with five octets of 5; one of 40 grows
  // to 48 with eight of 8, so there is always padding to remove.
  Botan::secure_vector<std::uint8_t> plain(block.begin(), block.end());
  plain.resize(padded, static_cast<std::uint8_t>(padded - block.size()));
  const Botan::secure_vector<std::uint8_t> wrapped = Botan::rfc3394_keywrap(plain, WrapKey(key, recipient, shared));
  out.wrapped.assign(wrapped.begin(), wrapped.end());
  return out;
}

std::optional<Botan::secure_vector<std::uint8_t>> EcdhUnwrap(const EcdhPublicKey& key,
                                                             const OpenPgp::Fingerprint& recipient,
                                                             const Botan::BigInt& secret,
                                                             std::span<const std::uint8_t> ephemeral,
                                                             std::span<const std::uint8_t> wrapped) {
  if (!IsPoint(key, ephemeral)) return std::nullopt;
  Botan::System_RNG rng;
  Botan::secure_vector<std::uint8_t> shared;
  try {
    if (key.curve->x25519) {
      // RNP takes only the full 32 octets, as every clamped secret has them.
      if (secret.bytes() != key.curve->fieldBytes) return std::nullopt;
      // The MPI is big-endian and X25519 wants little-endian. The encoding drops leading zeros, so
      // the length check above also ensures a full-sized key here.
      Botan::secure_vector<std::uint8_t> native = Botan::BigInt::encode_locked(secret);
      std::reverse(native.begin(), native.end());
      const Botan::Curve25519_PrivateKey own(native);
      shared = SharedSecret(own, key, ephemeral, rng);
    } else {
      const Botan::EC_Group group(key.curve->botanName);
      if (secret.is_zero() || secret >= group.get_order()) return std::nullopt;
      const Botan::ECDH_PrivateKey own(rng, group, secret);
      shared = SharedSecret(own, key, ephemeral, rng);  // Botan refuses a point off the curve
    }
    const Botan::secure_vector<std::uint8_t> sealed(wrapped.begin(), wrapped.end());
    Botan::secure_vector<std::uint8_t> block = Botan::rfc3394_keyunwrap(sealed, WrapKey(key, recipient, shared));
    const std::size_t padding = block.empty() ? 0 : block.back();
    // These bounds must hold before the iterator arithmetic below, which would otherwise start
    // ahead of the block.
    if (padding == 0 || padding > kPaddingBlock || padding > block.size()) return std::nullopt;
    if (!std::all_of(block.end() - static_cast<std::ptrdiff_t>(padding), block.end(),
                     [padding](std::uint8_t octet) { return octet == padding; })) {
      return std::nullopt;
    }
    block.resize(block.size() - padding);
    return block;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;  // a point Botan refuses, a wrap whose check fails
  }
}

}  // namespace TarnwickEngine::Messages
