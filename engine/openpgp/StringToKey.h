// String-to-key specifiers (RFC 4880, section 3.7): a key of a given length
// derived from a passphrase. The iterated form feeds the hash large blocks of
// repeated salt and passphrase, so the derivation runs at the hash's speed.
#pragma once

#include <botan/secmem.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace TarnwickEngine::OpenPgp {

inline constexpr std::uint8_t kS2KSimple = 0;
inline constexpr std::uint8_t kS2KSalted = 1;
inline constexpr std::uint8_t kS2KIteratedSalted = 3;
inline constexpr std::size_t kS2KSaltLength = 8;
// The largest count the one-octet coding holds.
inline constexpr std::uint8_t kS2KMaxCodedCount = 0xFF;

struct StringToKey {
  std::uint8_t type = kS2KIteratedSalted;
  std::uint8_t hash = 0;  // RFC 4880 hash number
  std::array<std::uint8_t, kS2KSaltLength> salt{};
  std::uint8_t codedCount = kS2KMaxCodedCount;  // iterated form only
};

// The octet count a coded count stands for: (16 + low nibble) << (high nibble + 6).
constexpr std::uint32_t DecodeS2KCount(std::uint8_t coded) {
  return (16u + (coded & 15u)) << ((coded >> 4) + 6u);
}

// Reads a specifier of a form derived here (simple, salted, iterated); none
// for any other form (GnuPG's stubs among them) or when the bytes run out.
std::optional<StringToKey> ReadStringToKey(std::span<const std::uint8_t> data, std::size_t& position);
// The specifier as it goes into a packet.
Botan::secure_vector<std::uint8_t> EncodeStringToKey(const StringToKey& s2k);

// The key of keyLength octets, or none when the hash is not one Botan has.
std::optional<Botan::secure_vector<std::uint8_t>> DeriveKey(const StringToKey& s2k,
                                                            std::span<const std::uint8_t> passphrase,
                                                            std::size_t keyLength);

}  // namespace TarnwickEngine::OpenPgp
