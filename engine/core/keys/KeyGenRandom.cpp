/*
 * Draws key generation's random bytes from the pool; the entropy a key costs is debited
 * separately, by the figure KeyEntropyBits gives.
 */
#include "engine/core/keys/KeyGenRandom.h"

#include "engine/core/KeyEntropy.h"
#include "engine/core/RandomPool.h"

namespace TarnwickEngine {

void KeyGenRandom::randomize(std::uint8_t output[], std::size_t length) {
  if (length > 0) pool_.DrawBytes(output, length);
}

void DebitKeyEntropy(RandomPool& pool, std::int32_t algorithm, std::int32_t bits, bool fast) {
  pool.DebitEntropy(KeyEntropyBits(algorithm, bits, fast));
}

}  // namespace TarnwickEngine
