// Contexts, SDK start and end, and how every entry treats handles that are not live.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "tests/support/engine/EngineTest.h"

namespace {

using SdkAbi::ContextRef;
using SdkAbi::OptionListRef;
using TarnwickEngine::kPGPError_BadParams;

// Checks how long a context handle is good for and what the entry points do with any other value.
// Failures are read from an error code or a null list, and where a call has an out address the
// tests also expect it to be cleared. The fixture's context() has to stay alive through each test,
// so a test that frees a context makes its own first. The last test runs the same make, use and
// free cycle on several threads at once.
class ContextTest : public EngineTest {};
ENGINE_TEST_ON_BOTH_LIBRARIES(ContextTest);

TEST_P(ContextTest, OnlyTheApiVersionIsAccepted) {
  const std::uint32_t kVersions[] = {0, SdkAbi::kContextApiVersion - 1, SdkAbi::kContextApiVersion + 1, 0x02000000,
                                     0xFFFFFFFF};
  for (std::uint32_t version : kVersions) {
    // The handle starts as a non-null address, so the null expected after the call shows that the
    // refusal cleared it and did not merely leave it alone.
    int sentinel = 0;
    auto context = reinterpret_cast<ContextRef>(&sentinel);
    EXPECT_EQ(sdk().PGPNewContext(version, &context), TarnwickEngine::kPGPError_IncompatibleAPI) << version;
    EXPECT_EQ(context, nullptr) << version;
  }
}

TEST_P(ContextTest, NewContextNeedsAnOutAddress) {
  EXPECT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, nullptr), kPGPError_BadParams);
}

TEST_P(ContextTest, AContextIsFreedOnceAndItsHandleNeverComesBack) {
  ContextRef first = nullptr;
  ASSERT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, &first), 0);
  EXPECT_NE(first, context());
  EXPECT_EQ(sdk().PGPFreeContext(first), 0);
  EXPECT_EQ(sdk().PGPFreeContext(first), kPGPError_BadParams);

  ContextRef second = nullptr;
  ASSERT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, &second), 0);
  // The second context is made just after the first was freed, when an allocator may well hand out
  // the same memory again. The handle must differ even then, or a stale copy of first would reach
  // the new context.
  EXPECT_NE(second, first);
  EXPECT_EQ(sdk().PGPFreeContext(second), 0);
}

// Every entry that takes a context refuses each of these, and the test's own
// context is unharmed by the attempts.
TEST_P(ContextTest, HandlesThatAreNoLiveContextAreRefused) {
  ContextRef freed = nullptr;
  ASSERT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, &freed), 0);
  ASSERT_EQ(sdk().PGPFreeContext(freed), 0);
  const OptionListRef list = Marked(1);
  int onTheStack = 0;

  const struct {
    const char* what;
    ContextRef handle;
  } kCases[] = {
      {"null", nullptr},
      {"freed context", freed},
      {"forged address", reinterpret_cast<ContextRef>(&onTheStack)},
      {"option list", reinterpret_cast<ContextRef>(list)},
      {"end marker", reinterpret_cast<ContextRef>(SdkAbi::OptionListEnd())},
  };
  for (const auto& c : kCases) {
    // Reset to a live handle for each case, so that a failing call has something to clear.
    OptionListRef out = list;
    EXPECT_EQ(sdk().PGPNewOptionList(c.handle, &out), kPGPError_BadParams) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_EQ(sdk().PGPOLastOption(c.handle), nullptr) << c.what;
    EXPECT_EQ(sdk().PGPOArmorOutput(c.handle, 1), nullptr) << c.what;
    EXPECT_EQ(sdk().PGPFreeContext(c.handle), kPGPError_BadParams) << c.what;
  }
  // This list was itself passed as a context, even to PGPFreeContext, and must still hold its one
  // option.
  EXPECT_EQ(OptionsOf(list).size(), 1u);
  EXPECT_NE(sdk().PGPOLastOption(context()), nullptr);
}

TEST_P(ContextTest, StartsAreCountedAndOnlyMatchedCleanupsSucceed) {
  EXPECT_EQ(sdk().PGPsdkInit(), 0);
  EXPECT_EQ(sdk().PGPsdkInit(), 0);
  EXPECT_EQ(sdk().PGPsdkCleanup(), 0);
  EXPECT_EQ(sdk().PGPsdkCleanup(), 0);
  // Two starts raise the count to 2 and two cleanups bring it back to 0, so the third has no start
  // to match and is refused.
  EXPECT_EQ(sdk().PGPsdkCleanup(), TarnwickEngine::kPGPError_NotInitialized);
}

// Contexts made before the start stay usable after the end.
TEST_P(ContextTest, ContextsDoNotDependOnTheSdkStart) {
  ASSERT_EQ(sdk().PGPsdkInit(), 0);
  ASSERT_EQ(sdk().PGPsdkCleanup(), 0);
  OptionListRef list = nullptr;
  EXPECT_EQ(sdk().PGPNewOptionList(context(), &list), 0);
  EXPECT_EQ(sdk().PGPFreeOptionList(list), 0);
}

// Each thread works with its own context; only the registry is shared.
TEST_P(ContextTest, ThreadsMakeAndFreeObjectsAtTheSameTime) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  // Each thread adds only to its own slot, so the counting needs no lock. The slots are compared
  // after every thread has been joined, and a non-zero slot tells which thread saw mismatches.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        ContextRef context = nullptr;
        OptionListRef list = nullptr;
        failures[t] += sdk().PGPNewContext(SdkAbi::kContextApiVersion, &context) != 0;
        const OptionListRef option = sdk().PGPOArmorOutput(context, 1);
        failures[t] += option == nullptr;
        failures[t] += sdk().PGPBuildOptionList(context, &list, option, SdkAbi::OptionListEnd()) != 0;
        // The option went with the call it was passed to.
        failures[t] += sdk().PGPFreeOptionList(option) != kPGPError_BadParams;
        failures[t] += sdk().PGPFreeOptionList(list) != 0;
        failures[t] += sdk().PGPFreeContext(context) != 0;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
