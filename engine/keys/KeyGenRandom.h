// The random source keys are made from: a Botan generator over the engine's
// global pool, so key material is the operating system's generator mixed with
// what the pool gathered from the user. It takes no input of its own and never
// needs seeding (the pool seeds itself on first use).
//
// Drawing does not debit the pool; whoever makes a key debits it once the key
// exists (DebitKeyEntropy), by the amount PGPGetKeyEntropyNeeded promised for
// that key, so the estimate the caller checked before generating is the one
// taken away afterwards.
#pragma once

#include <botan/rng.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace TarnwickEngine {

class RandomPool;

class KeyGenRandom final : public Botan::RandomNumberGenerator {
 public:
  explicit KeyGenRandom(RandomPool& pool) noexcept : pool_(pool) {}

  void randomize(std::uint8_t output[], std::size_t length) override;
  bool accepts_input() const override { return false; }
  void add_entropy(const std::uint8_t[], std::size_t) override {}
  std::string name() const override { return "TarnwickKeyGen"; }
  void clear() override {}
  bool is_seeded() const override { return true; }

 private:
  RandomPool& pool_;
};

// Takes the entropy a key of that algorithm and size costs out of the pool's
// estimate (KeyEntropyBits, with fast true only when a canned group was used).
void DebitKeyEntropy(RandomPool& pool, std::int32_t algorithm, std::int32_t bits, bool fast);

}  // namespace TarnwickEngine
