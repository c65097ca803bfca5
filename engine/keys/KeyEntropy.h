// How much entropy making a key takes, as PGPGetKeyEntropyNeeded reports it.
//
// The estimate is what the key's secrets are drawn from: for a finite-field key
// (DSA, ElGamal, RSA) twice the security strength of its size (the size of a
// secret exponent at that strength: 160 bits for 1024, 224 for 2048, 256 for
// 3072, 384 for 7680, 512 for 15360, each size counting as the largest of
// these it reaches), for an elliptic-curve key the curve size. Fast generation
// takes its groups ready-made; without it the group's primes are searched
// too, which doubles a finite-field key's need. Sizes below 1024 count as 1024,
// as such keys are made with 1024 bits; a fast ElGamal size counts as the
// canned group it is made in.
#pragma once

#include <cstdint>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/OptionListArgs.h"

namespace TarnwickEngine {

TARNWICK_ENGINE_API std::uint32_t KeyEntropyBits(std::int32_t algorithm, std::int32_t bits, bool fast) noexcept;

// PGPGetKeyEntropyNeeded: the need of the key described by the last
// PGPOKeyGenParams and PGPOKeyGenFast options of the lists (not fast when that
// option is absent); 0 when the lists describe no key.
TARNWICK_ENGINE_API std::uint32_t KeyEntropyNeeded(SdkAbi::ContextRef context, const OptionListArgs& args);

}  // namespace TarnwickEngine
