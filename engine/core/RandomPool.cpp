/*
 * Keeps a hashed pool of seed and event data and combines its output with system randomness.
 * Events and seed blocks enter through State::Mix, while DrawBytes takes blocks from
 * State::Output, which feeds each block back into the pool. The entropy estimate is bookkeeping
 * beside the pool: drawing neither checks nor lowers it, so callers debit it separately. The
 * public calls on a pool lock mutex_ before touching its state, and those that need a seeded pool
 * seed it on first use.
 */
#include "engine/core/RandomPool.h"

#include <botan/hash.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/core/SecretBytes.h"
#include "platform/SystemRandom.h"

namespace TarnwickEngine {
namespace {

using Clock = std::chrono::steady_clock;

// A move within this interval of the previous one is credited nothing: it
// comes from a loop, not from a hand.
constexpr Clock::duration kMinMouseInterval = std::chrono::milliseconds(1);

// 4096 bits are 512 bytes, or eight 64-byte slots.
constexpr std::size_t kPoolBytes = RandomPool::kCapacityBits / 8;
constexpr std::size_t kHashBytes = 64;  // SHA-512
// Keeps the cursor on slot boundaries, so Mix never writes past the end of the pool.
static_assert(kPoolBytes % kHashBytes == 0);
// Lets the seeding loop read whole blocks: 1024 bits are 128 bytes, two blocks.
static_assert(RandomPool::kSeedBits / 8 % kHashBytes == 0);

// Event records are laid out byte by byte, so no padding is hashed.
class EventRecord {
 public:
  explicit EventRecord(std::uint8_t tag) { bytes_[size_++] = tag; }
  void Add(std::int64_t value) {
    // Lowest byte first, so 0x0102 is stored as 02 01 and six zeros. A negative key code arrives
    // sign-extended to 64 bits.
    for (int shift = 0; shift < 64; shift += 8) bytes_[size_++] = static_cast<std::uint8_t>(value >> shift);
  }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t Size() const { return size_; }

 private:
  // Room for the tag and three values, which a keystroke fills exactly with two times and the key.
  // A fourth Add would run past the end.
  std::array<std::uint8_t, 1 + 3 * 8> bytes_{};
  std::size_t size_ = 0;
};

EventRecord TimedEvent(std::uint8_t tag, Clock::time_point now) {
  EventRecord record(tag);
  record.Add(now.time_since_epoch().count());
  record.Add(std::chrono::system_clock::now().time_since_epoch().count());
  return record;
}

}  // namespace

struct RandomPool::State {
  State() : hash(Botan::HashFunction::create_or_throw("SHA-512")) {}
  ~State() { ScrubMemory(pool.data(), pool.size()); }

  // Hashes the whole pool with the input and folds the digest into the next
  // slot, so every input affects all later output.
  void Mix(const void* data, std::size_t length) {
    std::array<std::uint8_t, kHashBytes> digest{};
    Digest(0x4D, data, length, digest.data());
    for (std::size_t i = 0; i < kHashBytes; ++i) pool[cursor + i] ^= digest[i];
    // Wraps after eight mixes: 448 + 64 = 512 gives 0.
    cursor = (cursor + kHashBytes) % kPoolBytes;
    ScrubMemory(digest.data(), digest.size());
  }

  // One block of output; the block is mixed back in, so the state moves on
  // and earlier output cannot be recomputed from a later state.
  void Output(std::uint8_t* block) {
    // A domain byte other than Mix's keeps the two hash inputs distinct, so an output block is
    // never the digest folded into the pool.
    Digest(0x4F, nullptr, 0, block);
    Mix(block, kHashBytes);
  }

  void Digest(std::uint8_t domain, const void* data, std::size_t length, std::uint8_t* out) {
    // Raised for each digest, so hashing the same pool and data again still gives a different
    // input.
    ++counter;
    std::array<std::uint8_t, 9> header{domain};
    for (std::size_t i = 0; i < 8; ++i) header[1 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    hash->update(header.data(), header.size());
    hash->update(pool.data(), pool.size());
    if (length > 0) hash->update(static_cast<const std::uint8_t*>(data), length);
    // Botan resets the hash object here, leaving it ready for the next digest.
    hash->final(out);
  }

  void Credit(std::uint32_t bits) {
    // At 4095, a credit of 2 gives 4096, while the event count below still grows by 2.
    entropyBits = std::min(kCapacityBits, entropyBits + bits);
    collectedEventBits += bits;
  }

  std::unique_ptr<Botan::HashFunction> hash;
  std::array<std::uint8_t, kPoolBytes> pool{};
  std::size_t cursor = 0;
  std::uint64_t counter = 0;
  std::uint32_t entropyBits = 0;
  std::uint64_t collectedEventBits = 0;
  bool seeded = false;
  std::optional<std::int32_t> lastKey;
  std::optional<Clock::time_point> lastMove;
  Clock::duration lastMoveInterval{};
};

RandomPool& RandomPool::Global() {
  static RandomPool pool;
  return pool;
}

RandomPool::RandomPool() : state_(std::make_unique<State>()) {}

RandomPool::~RandomPool() = default;

void RandomPool::SeedFromSystem() {
  const std::lock_guard lock(mutex_);
  SeedLocked();
}

void RandomPool::EnsureSeededLocked() {
  if (!state_->seeded) SeedLocked();
}

void RandomPool::SeedLocked() {
  std::array<std::uint8_t, kSeedBits / 8> seed{};
  const bool delivered = Platform::SystemRandomBytes(seed.data(), seed.size());
  // One digest per slot's worth of seed, so the pool holds all of it.
  for (std::size_t offset = 0; delivered && offset < seed.size(); offset += kHashBytes) {
    state_->Mix(seed.data() + offset, kHashBytes);
  }
  ScrubMemory(seed.data(), seed.size());
  // Checked only after the buffer is scrubbed. On failure the pool, estimate and seeded flag are
  // unchanged, so the next use tries again.
  Check(delivered, kPGPError_OutOfEntropy);
  // A maximum, not a sum: 300 rises to 1024, but 1500 stays 1500.
  state_->entropyBits = std::max(state_->entropyBits, kSeedBits);
  state_->seeded = true;
}

std::uint32_t RandomPool::AddKeystroke(std::int32_t key) {
  const std::lock_guard lock(mutex_);
  EnsureSeededLocked();
  EventRecord record = TimedEvent('K', Clock::now());
  record.Add(key);
  state_->Mix(record.Data(), record.Size());

  // An empty lastKey equals no key, so the first keystroke counts. Codes 65, 65, 66 are credited
  // 2, 0 and 2 bits, though all three are mixed in.
  const bool repeat = state_->lastKey == key;
  state_->lastKey = key;
  const std::uint32_t bits = repeat ? 0 : kKeystrokeBits;
  state_->Credit(bits);
  return bits;
}

std::uint32_t RandomPool::AddMouseMove() {
  const std::lock_guard lock(mutex_);
  EnsureSeededLocked();
  const Clock::time_point now = Clock::now();
  const EventRecord record = TimedEvent('M', now);
  state_->Mix(record.Data(), record.Size());

  std::uint32_t bits = 0;
  if (state_->lastMove) {
    const Clock::duration interval = now - *state_->lastMove;
    // Moves at 0, 5, 10 and 17 ms are credited 0, 1, 0 and 1: the first has no interval, and the
    // third repeats the 5 ms one.
    if (interval >= kMinMouseInterval && interval != state_->lastMoveInterval) bits = kMouseMoveBits;
    state_->lastMoveInterval = interval;
  }
  // Updated for uncredited moves too, so a burst of moves under 1 ms apart never adds up to a
  // countable interval.
  state_->lastMove = now;
  state_->Credit(bits);
  return bits;
}

std::uint32_t RandomPool::EntropyBits() {
  const std::lock_guard lock(mutex_);
  EnsureSeededLocked();
  return state_->entropyBits;
}

std::uint64_t RandomPool::CollectedEventBits() {
  const std::lock_guard lock(mutex_);
  // Does not seed, unlike EntropyBits, so it cannot fail for lack of system randomness.
  return state_->collectedEventBits;
}

void RandomPool::DrawBytes(void* out, std::size_t length) {
  if (length == 0) return;
  // Fills out before the lock is taken, so other users of the pool do not wait for the system
  // generator.
  Check(Platform::SystemRandomBytes(out, length), kPGPError_OutOfEntropy);
  const std::lock_guard lock(mutex_);
  EnsureSeededLocked();
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::array<std::uint8_t, kHashBytes> block{};
  for (std::size_t done = 0; done < length; done += kHashBytes) {
    state_->Output(block.data());
    // For 100 bytes the blocks supply 64 and then 36; the rest of the last block is dropped.
    const std::size_t count = std::min(kHashBytes, length - done);
    for (std::size_t i = 0; i < count; ++i) bytes[done + i] ^= block[i];
  }
  ScrubMemory(block.data(), block.size());
}

void RandomPool::DebitEntropy(std::uint32_t bits) {
  const std::lock_guard lock(mutex_);
  EnsureSeededLocked();
  // Capping the debit stops the unsigned estimate wrapping: 300 taken from 100 leaves 0.
  state_->entropyBits -= std::min(bits, state_->entropyBits);
}

void RandomPool::Wipe() noexcept {
  const std::lock_guard lock(mutex_);
  ScrubMemory(state_->pool.data(), state_->pool.size());
  state_->cursor = 0;
  state_->counter = 0;
  state_->entropyBits = 0;
  state_->collectedEventBits = 0;
  // Makes the next call that needs a seeded pool fetch fresh system randomness.
  state_->seeded = false;
  state_->lastKey.reset();
  state_->lastMove.reset();
  state_->lastMoveInterval = {};
}

}  // namespace TarnwickEngine
