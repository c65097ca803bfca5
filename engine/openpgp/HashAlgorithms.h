// The hash algorithms of OpenPGP (RFC 4880, section 9.4) that the engine
// knows, by number: RNP's name for each (signature reports), Botan's name
// (the signatures the engine makes itself).
#pragma once

#include <cstdint>
#include <string_view>

namespace TarnwickEngine::OpenPgp {

struct HashAlgorithm {
  std::int32_t number;
  const char* rnpName;
  const char* botanName;
};

inline constexpr HashAlgorithm kHashAlgorithms[] = {
    {1, "MD5", "MD5"},
    {2, "SHA1", "SHA-1"},
    {3, "RIPEMD160", "RIPEMD-160"},
    {8, "SHA256", "SHA-256"},
    {9, "SHA384", "SHA-384"},
    {10, "SHA512", "SHA-512"},
    {11, "SHA224", "SHA-224"},
};

inline constexpr std::int32_t kHashSha256 = 8;
inline constexpr std::int32_t kHashSha384 = 9;
inline constexpr std::int32_t kHashSha512 = 10;

// The algorithm with that number, or null.
inline const HashAlgorithm* FindHashAlgorithm(std::int32_t number) {
  for (const HashAlgorithm& algorithm : kHashAlgorithms) {
    if (algorithm.number == number) return &algorithm;
  }
  return nullptr;
}

// The number of the algorithm RNP names so (any case), or 0.
inline std::int32_t HashNumberOfRnpName(std::string_view name) {
  for (const HashAlgorithm& algorithm : kHashAlgorithms) {
    const std::string_view known = algorithm.rnpName;
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < known.size() && same; ++i) {
      const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
      same = c == known[i];
    }
    if (same) return algorithm.number;
  }
  return 0;
}

}  // namespace TarnwickEngine::OpenPgp
