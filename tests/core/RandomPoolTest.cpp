// The global random pool (seeding, counting user events, the cap, drawing) and
// the entropy key generation is said to need.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/KeyProperties.h"
#include "engine/core/RandomPool.h"
#include "tests/support/engine/EngineTest.h"

namespace {

using SdkAbi::OptionListEnd;
using SdkAbi::OptionListRef;
using TarnwickEngine::RandomPool;

constexpr std::int32_t kDsa = SdkAbi::kAlgorithmDSA;
constexpr std::int32_t kElGamal = SdkAbi::kAlgorithmElGamal;

class RandomPoolTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(sdk().PGPsdkInit(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(sdk().PGPsdkCleanup(), 0);
    EngineTest::TearDown();
  }

  std::uint32_t Entropy() const { return sdk().PGPGlobalRandomPoolGetEntropy(); }
  static void Empty() { RandomPool::Global().DebitEntropy(RandomPool::kCapacityBits); }

  std::uint32_t Needed(std::int32_t algorithm, std::int32_t bits, bool fast) {
    const OptionListRef params = Keep(sdk().PGPOKeyGenParams(context(), algorithm, bits));
    const OptionListRef speed = Keep(sdk().PGPOKeyGenFast(context(), fast ? 1 : 0));
    return sdk().PGPGetKeyEntropyNeeded(context(), params, speed, OptionListEnd());
  }
};
ENGINE_TEST_ON_BOTH_LIBRARIES(RandomPoolTest);

TEST_P(RandomPoolTest, TheStartSeedsThePool) { EXPECT_GE(Entropy(), RandomPool::kSeedBits); }

// A key code other than the previous one counts; the same code again does not.
TEST_P(RandomPoolTest, KeystrokesAreCountedOnlyWhenTheKeyChanges) {
  Empty();
  sdk().PGPGlobalRandomPoolAddKeystroke(1000);
  const std::uint32_t start = Entropy();
  const struct {
    std::int32_t key;
    std::uint32_t credited;
  } kStrokes[] = {{1001, RandomPool::kKeystrokeBits}, {1001, 0}, {1001, 0}, {1000, RandomPool::kKeystrokeBits},
                  {65, RandomPool::kKeystrokeBits}};
  std::uint32_t expected = start;
  for (const auto& stroke : kStrokes) {
    EXPECT_EQ(sdk().PGPGlobalRandomPoolAddKeystroke(stroke.key), static_cast<std::int32_t>(stroke.credited));
    expected += stroke.credited;
    EXPECT_EQ(Entropy(), expected) << "after key " << stroke.key;
  }
}

// The estimate stops at the pool's size; the events still count as collected.
TEST_P(RandomPoolTest, TheEstimateIsCappedAtThePoolSize) {
  Empty();
  const std::uint64_t collectedBefore = RandomPool::Global().CollectedEventBits();
  std::uint64_t credited = 0;
  for (std::uint32_t stroke = 0; stroke < RandomPool::kCapacityBits; ++stroke) {
    credited += static_cast<std::uint32_t>(sdk().PGPGlobalRandomPoolAddKeystroke(stroke % 2 == 0 ? 'a' : 'b'));
    ASSERT_LE(Entropy(), RandomPool::kCapacityBits);
  }
  EXPECT_EQ(Entropy(), RandomPool::kCapacityBits);
  EXPECT_GT(credited, RandomPool::kCapacityBits);
  EXPECT_EQ(RandomPool::Global().CollectedEventBits() - collectedBefore, credited);
}

TEST_P(RandomPoolTest, MouseMovesCountAtMostTheirShareAndNeverLowerTheEstimate) {
  Empty();
  std::uint32_t previous = Entropy();
  for (int move = 0; move < 100; ++move) {
    const std::int32_t credited = sdk().PGPGlobalRandomPoolMouseMoved();
    EXPECT_TRUE(credited == 0 || credited == static_cast<std::int32_t>(RandomPool::kMouseMoveBits)) << credited;
    EXPECT_EQ(Entropy(), previous + static_cast<std::uint32_t>(credited));
    previous = Entropy();
  }
}

TEST_P(RandomPoolTest, DebitsLowerTheEstimateDownToZero) {
  const std::uint32_t start = Entropy();
  RandomPool::Global().DebitEntropy(100);
  EXPECT_EQ(Entropy(), start - 100);
  RandomPool::Global().DebitEntropy(RandomPool::kCapacityBits + 1);
  EXPECT_EQ(Entropy(), 0u);
}

// Only the last cleanup ends the run: a nested start neither reseeds nor wipes.
TEST_P(RandomPoolTest, NestedStartsLeaveThePoolAsItIs) {
  Empty();
  ASSERT_EQ(sdk().PGPsdkInit(), 0);
  EXPECT_EQ(Entropy(), 0u);
  ASSERT_EQ(sdk().PGPsdkCleanup(), 0);
  EXPECT_EQ(Entropy(), 0u);
}

// Draws of every length against the 64-byte output blocks: each fills its
// buffer, successive draws are not alike, and drawing does not spend the
// estimate. Short draws are compared as runs of 16 bytes in all, so that a
// chance match of one random byte cannot fail the test.
TEST_P(RandomPoolTest, DrawsFillTheBufferAndDiffer) {
  const std::uint32_t entropy = Entropy();
  for (std::size_t length : {1u, 63u, 64u, 65u, 1000u}) {
    const std::size_t draws = std::max<std::size_t>(1, 16 / length);
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    for (std::size_t d = 0; d < draws; ++d) {
      std::vector<std::uint8_t> one(length, 0);
      std::vector<std::uint8_t> two(length, 0);
      RandomPool::Global().DrawBytes(one.data(), length);
      RandomPool::Global().DrawBytes(two.data(), length);
      first.insert(first.end(), one.begin(), one.end());
      second.insert(second.end(), two.begin(), two.end());
    }
    if (length >= 16) {
      const auto tail = first.end() - 16;
      EXPECT_FALSE(std::all_of(tail, first.end(), [](std::uint8_t b) { return b == 0; })) << length;
    }
    EXPECT_NE(first, second) << length;
  }
  EXPECT_EQ(Entropy(), entropy);
}

// What a key pair of the demo's sizes needs fits in the seed alone, so a
// program without keyboard or mouse makes keys without asking for more.
TEST_P(RandomPoolTest, ADsaElGamalPairFitsInTheSeededPool) {
  for (bool fast : {true, false}) {
    const std::uint32_t needed = Needed(kDsa, 1024, fast) + Needed(kElGamal, 2048, fast);
    EXPECT_GT(Needed(kDsa, 1024, fast), 0u);
    EXPECT_LT(needed, RandomPool::kSeedBits) << "fast " << fast;
    EXPECT_LT(needed, Entropy()) << "fast " << fast;
  }
}

TEST_P(RandomPoolTest, NeededEntropyGrowsWithTheKeySize) {
  for (std::int32_t algorithm : {kDsa, kElGamal}) {
    for (bool fast : {true, false}) {
      std::uint32_t previous = 0;
      for (std::int32_t bits : {1024, 2048, 3072, 4096, 8192, 16384}) {
        const std::uint32_t needed = Needed(algorithm, bits, fast);
        EXPECT_GE(needed, previous) << algorithm << "/" << bits;
        previous = needed;
      }
      EXPECT_GT(Needed(algorithm, 16384, fast), Needed(algorithm, 1024, fast));
      EXPECT_EQ(Needed(algorithm, 512, fast), Needed(algorithm, 1024, fast)) << "small keys are made with 1024 bits";
    }
    EXPECT_LT(Needed(algorithm, 2048, true), Needed(algorithm, 2048, false));
  }
}

TEST_P(RandomPoolTest, NeededEntropyFollowsTheLastKeyParameters) {
  const OptionListRef small = Keep(sdk().PGPOKeyGenParams(context(), kElGamal, 1024));
  const OptionListRef large = Keep(sdk().PGPOKeyGenParams(context(), kElGamal, 8192));
  EXPECT_EQ(sdk().PGPGetKeyEntropyNeeded(context(), small, Marked(0), large, OptionListEnd()),
            Needed(kElGamal, 8192, false));
  EXPECT_EQ(sdk().PGPGetKeyEntropyNeeded(context(), Marked(0), OptionListEnd()), 0u) << "no key described";
  EXPECT_EQ(sdk().PGPGetKeyEntropyNeeded(context(), OptionListEnd()), 0u) << "no lists";
}

// Failures come back as the error code read as unsigned: negative when read signed.
TEST_P(RandomPoolTest, NeededEntropyReportsBadArgumentsAsErrorCodes) {
  const OptionListRef params = Keep(sdk().PGPOKeyGenParams(context(), kDsa, 1024));
  const auto badParams = static_cast<std::uint32_t>(TarnwickEngine::kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPGetKeyEntropyNeeded(nullptr, params, OptionListEnd()), badParams);
  EXPECT_EQ(sdk().PGPGetKeyEntropyNeeded(context(), params, nullptr, OptionListEnd()), badParams);
  EXPECT_LT(static_cast<std::int32_t>(sdk().PGPGetKeyEntropyNeeded(nullptr, OptionListEnd())), 0);
}

}  // namespace
