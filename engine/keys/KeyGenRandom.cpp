#include "engine/keys/KeyGenRandom.h"

#include "engine/core/RandomPool.h"
#include "engine/keys/KeyEntropy.h"

namespace TarnwickEngine {

void KeyGenRandom::randomize(std::uint8_t output[], std::size_t length) {
  if (length > 0) pool_.DrawBytes(output, length);
}

// What the key used is taken from the estimate; the operating system's
// generator, which every draw mixes in, then tops the pool up again, so a
// program without keyboard or mouse can go on making keys. Only entropy
// gathered from the user beyond that seed is used up for good.
void DebitKeyEntropy(RandomPool& pool, std::int32_t algorithm, std::int32_t bits, bool fast) {
  pool.DebitEntropy(KeyEntropyBits(algorithm, bits, fast));
  pool.SeedFromSystem();
}

}  // namespace TarnwickEngine
