// The protection of keys made by the fast builder, written here rather than
// by RNP: the same form RNP gave them (SHA-1 check, AES-256, SHA-256 iterated
// and salted at the largest count), derived at the hash's full speed, and the
// two keys of a pair derived at once on two threads.
#pragma once

#include <botan/secmem.h>

#include <cstdint>
#include <span>
#include <utility>

#include "engine/openpgp/HashAlgorithms.h"
#include "engine/openpgp/SecretKeyProtection.h"
#include "engine/openpgp/SymmetricAlgorithms.h"

namespace TarnwickEngine::KeyGenProtection {

inline constexpr OpenPgp::Protection kProtection{OpenPgp::kUsageSha1Check, OpenPgp::kSymmetricAes256,
                                                 OpenPgp::kHashSha256, OpenPgp::kS2KMaxCodedCount};

// A key derived from the passphrase with a fresh salt; throws
// kPGPError_KeyGenFailed should that fail.
OpenPgp::ProtectionKey Derive(std::span<const std::uint8_t> passphrase);

// Two such keys, each with its own salt, derived side by side.
std::pair<OpenPgp::ProtectionKey, OpenPgp::ProtectionKey> DeriveTwo(std::span<const std::uint8_t> passphrase);

// The packets with their unprotected secret protected with the key and a
// fresh IV; throws kPGPError_KeyGenFailed when they cannot be.
Botan::secure_vector<std::uint8_t> Protect(std::span<const std::uint8_t> packets, const OpenPgp::ProtectionKey& key);

}  // namespace TarnwickEngine::KeyGenProtection
