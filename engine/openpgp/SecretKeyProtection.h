// Protection of v4 secret-key material with a passphrase (RFC 4880, section
// 5.5.3): S2K usage 254 (SHA-1 of the secret) or 255 (two-octet checksum),
// an S2K specifier, a cipher of SymmetricAlgorithms.h in CFB mode with the
// stored IV. Keys of RSA, DSA, ElGamal and the elliptic-curve algorithms are
// read; anything else (other usages, stubs, a cipher or hash Botan lacks) is
// "not handled" and left to whoever handled it before.
#pragma once

#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/StringToKey.h"

namespace TarnwickEngine::OpenPgp {

inline constexpr std::uint8_t kUsageUnprotected = 0;
inline constexpr std::uint8_t kUsageSha1Check = 254;
inline constexpr std::uint8_t kUsageChecksum = 255;

// How a secret is protected: everything but the passphrase, salt and IV.
struct Protection {
  std::uint8_t usage = kUsageSha1Check;
  std::uint8_t cipher = 0;  // RFC 4880 symmetric algorithm number
  std::uint8_t hash = 0;    // RFC 4880 hash algorithm number
  std::uint8_t codedCount = kS2KMaxCodedCount;
};

enum class UnlockStatus {
  Unlocked,         // the passphrase opened it
  WrongPassphrase,  // decrypted, but the check does not hold
  NotHandled,       // not a v4 secret protected in a way read here, or malformed
};

struct Unlocked {
  UnlockStatus status = UnlockStatus::NotHandled;
  Botan::secure_vector<std::uint8_t> body;  // the unprotected body when Unlocked
  Protection protection;                    // how it was protected, when Unlocked
  std::size_t countAt = 0;  // WrongPassphrase on a SHA-1 checked, iterated secret: where its count stands
};

// A v4 secret-key (or subkey) packet body opened with the passphrase, written
// back unprotected: public part, usage 0, the secret MPIs, their checksum.
Unlocked UnlockSecretKeyBody(std::span<const std::uint8_t> body, std::span<const std::uint8_t> passphrase);

// A key derived for protecting, with the salt it was derived with: deriving is
// the slow part, so it may be done apart (and ahead) of the encryption.
struct ProtectionKey {
  Protection protection;
  StringToKey s2k;
  Botan::secure_vector<std::uint8_t> key;
};

// Derives with the salt given; none for a cipher or hash Botan lacks.
std::optional<ProtectionKey> DeriveProtectionKey(const Protection& protection, std::span<const std::uint8_t> passphrase,
                                                 std::span<const std::uint8_t, kS2KSaltLength> salt);

// An unprotected v4 secret-key body, protected with the key and IV (one
// cipher block); none when the body is not one read here.
std::optional<Botan::secure_vector<std::uint8_t>> ProtectSecretKeyBody(std::span<const std::uint8_t> body,
                                                                       const ProtectionKey& key,
                                                                       std::span<const std::uint8_t> iv);

// The cipher's block length (the IV's), or 0 when Botan lacks the cipher.
std::size_t ProtectionBlockLength(std::uint8_t cipher);

// Fills out with length random octets.
using RandomBytes = std::function<void(std::uint8_t* out, std::size_t length)>;

// Packets (an export, a key being made) with each secret-key and subkey
// packet opened with the passphrase where it opens; every other packet, and
// a secret one that does not open, is copied as it is.
struct UnlockedPackets {
  Botan::secure_vector<std::uint8_t> packets;
  std::size_t unlocked = 0;  // secret packets opened
  std::size_t wrong = 0;     // secret packets the passphrase does not open
  std::size_t others = 0;    // protected secret packets not handled here
};
std::optional<UnlockedPackets> UnlockSecretKeyPackets(std::span<const std::uint8_t> packets,
                                                      std::span<const std::uint8_t> passphrase);

// The same for the keys select picks (by fingerprint), but each secret that
// opens is protected again with the same passphrase, usage, cipher and hash
// and the given count: a copy for a store that lives for one operation,
// which then opens at that count's cost. A SHA-1 checked secret that does
// not open gets that count as it is: it then fails this passphrase (and any
// other) at once, so the copy is only for trying this one. Keys not picked
// are copied as they are.
using KeySelector = std::function<bool(const Fingerprint& fingerprint)>;
std::optional<UnlockedPackets> RelockSecretKeyPackets(std::span<const std::uint8_t> packets,
                                                      std::span<const std::uint8_t> passphrase,
                                                      std::uint8_t codedCount, const RandomBytes& random,
                                                      const KeySelector& select);

// The packets with each unprotected secret-key and subkey packet protected
// with the key, each with a fresh IV from random(out, length); none when one
// cannot be.
std::optional<Botan::secure_vector<std::uint8_t>> ProtectSecretKeyPackets(std::span<const std::uint8_t> packets,
                                                                          const ProtectionKey& key,
                                                                          const RandomBytes& random);

}  // namespace TarnwickEngine::OpenPgp
