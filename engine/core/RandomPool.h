// The process-wide random pool. A 4096-bit state, stirred with SHA-512, takes
// in keystroke codes, mouse moves and the times they happen at, and keeps an
// estimate of the entropy it holds.
//
// The pool seeds itself from the operating system's generator when the SDK
// starts (or on first use if it was never started), and that seed counts: a
// program without keyboard or mouse can make keys. User events are counted
// conservatively - kKeystrokeBits for a key code other than the previous one,
// kMouseMoveBits for a move whose interval since the last move is unlike the
// one before - and the estimate never exceeds the pool's size.
//
// Random bytes for keys are the operating system's generator XOR the pool's
// output; key generation debits what it used with DebitEntropy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API RandomPool {
 public:
  static constexpr std::uint32_t kCapacityBits = 4096;
  static constexpr std::uint32_t kSeedBits = 1024;
  static constexpr std::uint32_t kKeystrokeBits = 2;
  static constexpr std::uint32_t kMouseMoveBits = 1;

  static RandomPool& Global();

  RandomPool();
  ~RandomPool();
  RandomPool(const RandomPool&) = delete;
  RandomPool& operator=(const RandomPool&) = delete;

  // Mixes kSeedBits of fresh system randomness in and raises the estimate to
  // at least kSeedBits. Throws EngineError if the system generator fails.
  void SeedFromSystem();

  // Mix the event in; return the bits it was counted as (0 for a repeat). The
  // estimate grows by that much, up to kCapacityBits.
  std::uint32_t AddKeystroke(std::int32_t key);
  std::uint32_t AddMouseMove();

  std::uint32_t EntropyBits();
  // Bits counted for user events since the pool was made or wiped, not capped:
  // lets an entropy dialog show what it collected even when the pool is full.
  std::uint64_t CollectedEventBits();

  // Fills out with system randomness XOR pool output. Does not debit.
  void DrawBytes(void* out, std::size_t length);
  // Lowers the estimate by bits (not below 0).
  void DebitEntropy(std::uint32_t bits);

  // Forgets everything (state, estimate, event history); the next use seeds again.
  void Wipe() noexcept;

 private:
  struct State;

  // Both expect mutex_ held.
  void SeedLocked();
  void EnsureSeededLocked();

  std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace TarnwickEngine
