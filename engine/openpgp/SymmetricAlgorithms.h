// The symmetric algorithms of OpenPGP (RFC 4880, section 9.2) that the
// engine knows, by number: RNP's name for each (generation preferences,
// encoding), Botan's name and the key length (bulk decryption).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/abi/KeyProperties.h"

namespace TarnwickEngine::OpenPgp {

inline constexpr std::int32_t kSymmetricIdea = 1;
inline constexpr std::int32_t kSymmetricTripleDes = 2;
inline constexpr std::int32_t kSymmetricCast5 = 3;
inline constexpr std::int32_t kSymmetricBlowfish = 4;
inline constexpr std::int32_t kSymmetricAes128 = 7;
inline constexpr std::int32_t kSymmetricAes192 = 8;
inline constexpr std::int32_t kSymmetricAes256 = 9;
inline constexpr std::int32_t kSymmetricTwofish = 10;
inline constexpr std::int32_t kSymmetricCamellia128 = 11;
inline constexpr std::int32_t kSymmetricCamellia192 = 12;
inline constexpr std::int32_t kSymmetricCamellia256 = 13;

// The SDK's preference calls carry the format's numbers unchanged.
static_assert(SdkAbi::kCipherTripleDES == kSymmetricTripleDes && SdkAbi::kCipherCAST5 == kSymmetricCast5);

struct SymmetricAlgorithm {
  std::int32_t number;
  const char* rnpName;
  const char* botanName;
  std::size_t keyLength;  // octets
};

inline constexpr SymmetricAlgorithm kSymmetricAlgorithms[] = {
    {kSymmetricIdea, "IDEA", "IDEA", 16},
    {kSymmetricTripleDes, "TRIPLEDES", "TripleDES", 24},
    {kSymmetricCast5, "CAST5", "CAST-128", 16},
    {kSymmetricBlowfish, "BLOWFISH", "Blowfish", 16},
    {kSymmetricAes128, "AES128", "AES-128", 16},
    {kSymmetricAes192, "AES192", "AES-192", 24},
    {kSymmetricAes256, "AES256", "AES-256", 32},
    {kSymmetricTwofish, "TWOFISH", "Twofish", 32},
    {kSymmetricCamellia128, "CAMELLIA128", "Camellia-128", 16},
    {kSymmetricCamellia192, "CAMELLIA192", "Camellia-192", 24},
    {kSymmetricCamellia256, "CAMELLIA256", "Camellia-256", 32},
};

// The algorithm with that number, or null.
inline const SymmetricAlgorithm* FindSymmetricAlgorithm(std::int32_t number) {
  for (const SymmetricAlgorithm& algorithm : kSymmetricAlgorithms) {
    if (algorithm.number == number) return &algorithm;
  }
  return nullptr;
}

}  // namespace TarnwickEngine::OpenPgp
