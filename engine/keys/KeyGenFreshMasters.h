// The secrets of DSA master keys made a moment ago, kept so that the subkey
// which follows them can be bound without opening the master's protection
// again (deriving the key from a passphrase is the slowest step of making a
// key pair). An entry is handed out once, only for the passphrase the master
// was protected with, and lives no longer than kLifetimeSeconds; the secret
// stays in locked, wiped memory all the while.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/keygen/FastKeys.h"
#include "engine/openpgp/SecretKeyProtection.h"

namespace TarnwickEngine::FreshMasters {

inline constexpr std::uint32_t kLifetimeSeconds = 60;

// With the secret may go the key that protects the subkey to come, derived
// from the same passphrase alongside the master's own.
void Keep(const std::string& fingerprint, const FastKeys::DsaSecretKey& secret, const std::uint8_t* passphrase,
          std::size_t passphraseLength, std::optional<OpenPgp::ProtectionKey> subkeyProtection = std::nullopt);

// The secret, once, when it is there, young enough, and the passphrase
// matches; and into subkeyProtection, when given, the key kept with it.
std::optional<FastKeys::DsaSecretKey> Take(const std::string& fingerprint, const std::uint8_t* passphrase,
                                           std::size_t passphraseLength,
                                           std::optional<OpenPgp::ProtectionKey>* subkeyProtection = nullptr);

// Forgets every entry (the SDK's last clean-up).
void Forget() noexcept;

}  // namespace TarnwickEngine::FreshMasters
