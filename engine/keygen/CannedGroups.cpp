#include "engine/keygen/CannedGroups.h"

#include <array>
#include <mutex>
#include <optional>

#include "engine/keygen/FastKeys.h"

namespace TarnwickEngine::FastKeys {
namespace {

struct GroupEntry {
  int algorithm;
  std::uint32_t bits;
  const char* name;
};

constexpr std::array<GroupEntry, 8> kGroups{{
    {kAlgorithmDsa, 1024, "dsa/jce/1024"},
    {kAlgorithmElGamal, 1024, "modp/ietf/1024"},
    {kAlgorithmElGamal, 1536, "modp/ietf/1536"},
    {kAlgorithmElGamal, 2048, "modp/ietf/2048"},
    {kAlgorithmElGamal, 3072, "modp/ietf/3072"},
    {kAlgorithmElGamal, 4096, "modp/ietf/4096"},
    {kAlgorithmElGamal, 6144, "modp/ietf/6144"},
    {kAlgorithmElGamal, 8192, "modp/ietf/8192"},
}};

int FindGroup(int algorithm, std::uint32_t bits) {
  for (std::size_t i = 0; i < kGroups.size(); ++i) {
    if (kGroups[i].algorithm == algorithm && kGroups[i].bits == bits) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool HasCannedGroup(int algorithm, std::uint32_t bits) { return FindGroup(algorithm, bits) >= 0; }

std::uint32_t CannedGroupBitsAtLeast(int algorithm, std::uint32_t bits) {
  std::uint32_t smallest = 0;
  for (const GroupEntry& group : kGroups) {
    if (group.algorithm == algorithm && group.bits >= bits && (smallest == 0 || group.bits < smallest)) {
      smallest = group.bits;
    }
  }
  return smallest;
}

namespace detail {

const Botan::DL_Group* CannedGroup(int algorithm, std::uint32_t bits) {
  const int index = FindGroup(algorithm, bits);
  if (index < 0) return nullptr;
  // Loading a group decodes its primes and precomputes the powers of g, so it
  // is done once per group; the loaded groups are only ever read afterwards.
  // They are never destroyed: their numbers live in Botan's locked-memory
  // pool, which may already be gone when static objects are torn down at exit.
  static std::array<std::once_flag, kGroups.size()> loaded;
  static auto* const groups = new std::array<std::optional<Botan::DL_Group>, kGroups.size()>;
  std::call_once(loaded[index], [index] { (*groups)[index].emplace(kGroups[index].name); });
  return &*(*groups)[index];
}

}  // namespace detail
}  // namespace TarnwickEngine::FastKeys
