/*
 * Estimates the entropy a key costs from its algorithm, size and fast setting. KeyEntropyNeeded
 * checks the context, gathers the option lists and takes the last matching options, then passes
 * the size from KeyBitsAsMade to KeyEntropyBits, which does the arithmetic and keeps no state.
 */
#include "engine/keys/KeyEntropy.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/Option.h"
#include "engine/core/OptionList.h"
#include "engine/core/OptionLists.h"
#include "engine/keys/KeyGeneration.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"

namespace TarnwickEngine {
namespace {

constexpr std::int32_t kDefaultCurveBits = 256;
constexpr std::int32_t kSmallestFiniteFieldBits = 1024;

struct Strength {
  std::int32_t modulusBits;
  std::uint32_t securityBits;
};

// Security strengths of finite-field sizes, in ascending order.
constexpr Strength kStrengths[] = {{1024, 80}, {2048, 112}, {3072, 128}, {7680, 192}, {15360, 256}};

// Keeps the last row reached, so 4096 gives 128 and anything under 1024 keeps the first row's 80.
// The rows must stay in ascending order, or a smaller size would overwrite a larger one's result.
std::uint32_t SecurityBits(std::int32_t modulusBits) {
  std::uint32_t security = kStrengths[0].securityBits;
  for (const Strength& strength : kStrengths) {
    if (modulusBits >= strength.modulusBits) security = strength.securityBits;
  }
  return security;
}

bool IsEllipticCurve(std::int32_t algorithm) {
  return algorithm == OpenPgp::kPublicKeyEcdh || algorithm == OpenPgp::kPublicKeyEcdsa ||
         algorithm == OpenPgp::kPublicKeyEdDsa;
}

}  // namespace

std::uint32_t KeyEntropyBits(std::int32_t algorithm, std::int32_t bits, bool fast) noexcept {
  // The fast setting plays no part for curves, and a size of zero or less counts as 256.
  if (IsEllipticCurve(algorithm)) return static_cast<std::uint32_t>(bits > 0 ? bits : kDefaultCurveBits);
  // For 2048 bits this is 2 * 112 = 224, returned as it stands when fast and as 448 otherwise.
  const std::uint32_t exponentBits = 2 * SecurityBits(std::max(bits, kSmallestFiniteFieldBits));
  return fast ? exponentBits : 2 * exponentBits;
}

std::uint32_t KeyEntropyNeeded(SdkAbi::ContextRef context, const OptionListArgs& args) {
  RequireContext(context);
  const OptionSequence options = CollectOptions(args);
  const Option* params = FindLastOption(options, OptionType::KeyGenParams);
  if (params == nullptr) return 0;
  const Option* fast = FindLastOption(options, OptionType::KeyGenFast);
  const auto& key = *params->As<KeyGenParamsValue>();
  // A fast option that is present but false counts the same as none.
  const bool isFast = fast != nullptr && *fast->As<bool>();
  // Estimated at the size the key will be made with.
  return KeyEntropyBits(key.algorithm, KeyBitsAsMade(key.algorithm, key.bits, isFast), isFast);
}

}  // namespace TarnwickEngine
