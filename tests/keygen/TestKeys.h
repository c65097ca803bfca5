// Keys the tests build, with the values they are built from.
#pragma once

#include <botan/rng.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine/keygen/FastKeys.h"

namespace KeygenTest {

namespace FastKeys = TarnwickEngine::FastKeys;

inline constexpr uint32_t kCreated = 1700000000;  // 2023-11-14
inline constexpr const char* kUserId = "Alice Example <alice@example.org>";

// The operating system's generator.
Botan::RandomNumberGenerator& Rng();

// A primary key for kUserId created at kCreated; throws when the build fails,
// which the test then reports.
FastKeys::BuiltKey MakePrimary(uint32_t expirationSeconds = 0,
                               std::vector<int> preferredSymmetric = {9, 3});

// An ElGamal subkey bound to primary (as built by MakePrimary), created at
// kCreated + 60; throws when the build fails.
FastKeys::BuiltKey MakeSubkey(const FastKeys::BuiltKey& primary, uint32_t bits,
                              uint32_t expirationSeconds = 0);

std::vector<uint8_t> Join(std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace KeygenTest
