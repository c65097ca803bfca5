/*
 * Derives protection keys from a passphrase and encrypts secret key packets with them. Derive and
 * DeriveTwo draw their salts from the global pool and derive under kProtection; a resulting key is
 * then given to Protect, which draws its own random bytes from the same pool. An empty result from
 * the OpenPgp functions becomes kPGPError_KeyGenFailed.
 */
#include "engine/keys/KeyGenProtection.h"

#include <array>
#include <exception>
#include <future>
#include <optional>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/core/RandomPool.h"
#include "engine/keys/KeyGenRandom.h"

namespace TarnwickEngine::KeyGenProtection {
namespace {

using Salt = std::array<std::uint8_t, OpenPgp::kS2KSaltLength>;

Salt DrawSalt() {
  Salt salt{};
  KeyGenRandom(RandomPool::Global()).randomize(salt.data(), salt.size());
  return salt;
}

OpenPgp::ProtectionKey DeriveWith(std::span<const std::uint8_t> passphrase, const Salt& salt) {
  std::optional<OpenPgp::ProtectionKey> key = OpenPgp::DeriveProtectionKey(kProtection, passphrase, salt);
  Check(key.has_value(), kPGPError_KeyGenFailed);
  return std::move(*key);
}

}  // namespace

OpenPgp::ProtectionKey Derive(std::span<const std::uint8_t> passphrase) { return DeriveWith(passphrase, DrawSalt()); }

std::pair<OpenPgp::ProtectionKey, OpenPgp::ProtectionKey> DeriveTwo(std::span<const std::uint8_t> passphrase) {
  // Salts first: the pool is drawn from on this thread only.
  const Salt first = DrawSalt();
  const Salt second = DrawSalt();
  // launch::async makes the work start on its own thread instead of waiting for get(). The lambda
  // copies only the span and refers to second, so the passphrase bytes and that salt must outlive
  // the thread.
  std::future<OpenPgp::ProtectionKey> other =
      std::async(std::launch::async, [passphrase, &second] { return DeriveWith(passphrase, second); });
  std::optional<OpenPgp::ProtectionKey> mine;
  try {
    mine = DeriveWith(passphrase, first);
  } catch (...) {
    other.wait();  // the thread reads the passphrase and salt: it ends before they go
    throw;
  }
  // get() waits for the other thread and rethrows here whatever its derivation threw.
  return {std::move(*mine), other.get()};
}

Botan::secure_vector<std::uint8_t> Protect(std::span<const std::uint8_t> packets, const OpenPgp::ProtectionKey& key) {
  KeyGenRandom random(RandomPool::Global());
  std::optional<Botan::secure_vector<std::uint8_t>> protectedPackets = OpenPgp::ProtectSecretKeyPackets(
      packets, key, [&random](std::uint8_t* out, std::size_t length) { random.randomize(out, length); });
  Check(protectedPackets.has_value(), kPGPError_KeyGenFailed);
  return std::move(*protectedPackets);
}

}  // namespace TarnwickEngine::KeyGenProtection
