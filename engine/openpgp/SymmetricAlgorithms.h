// The symmetric algorithms of OpenPGP (RFC 4880, section 9.2) that the
// engine knows, by number: RNP's name for each (generation preferences,
// encoding), Botan's name and the key length (bulk decryption).
#pragma once

#include <cstddef>
#include <cstdint>

namespace TarnwickEngine::OpenPgp {

struct SymmetricAlgorithm {
  std::int32_t number;
  const char* rnpName;
  const char* botanName;
  std::size_t keyLength;  // octets
};

inline constexpr SymmetricAlgorithm kSymmetricAlgorithms[] = {
    {1, "IDEA", "IDEA", 16},
    {2, "TRIPLEDES", "TripleDES", 24},
    {3, "CAST5", "CAST-128", 16},
    {4, "BLOWFISH", "Blowfish", 16},
    {7, "AES128", "AES-128", 16},
    {8, "AES192", "AES-192", 24},
    {9, "AES256", "AES-256", 32},
    {10, "TWOFISH", "Twofish", 32},
    {11, "CAMELLIA128", "Camellia-128", 16},
    {12, "CAMELLIA192", "Camellia-192", 24},
    {13, "CAMELLIA256", "Camellia-256", 32},
};

inline constexpr std::int32_t kSymmetricAes256 = 9;

// The algorithm with that number, or null.
inline const SymmetricAlgorithm* FindSymmetricAlgorithm(std::int32_t number) {
  for (const SymmetricAlgorithm& algorithm : kSymmetricAlgorithms) {
    if (algorithm.number == number) return &algorithm;
  }
  return nullptr;
}

}  // namespace TarnwickEngine::OpenPgp
