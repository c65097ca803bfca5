// Base of the engine's test suites: runs each test against both SDK libraries,
// gives it a fresh context, and fails it if any engine object it made is still
// alive at its end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/OptionList.h"
#include "engine/core/Registry.h"
#include "tests/support/engine/SdkLibrary.h"

class EngineTest : public ::testing::TestWithParam<Generation> {
 protected:
  void SetUp() override {
    liveAtStart_ = TarnwickEngine::LiveObjectCount();
    ASSERT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, &context_), 0);
  }

  void TearDown() override {
    for (SdkAbi::OptionListRef list : kept_) sdk().PGPFreeOptionList(list);
    if (context_ != nullptr) {
      EXPECT_EQ(sdk().PGPFreeContext(context_), 0);
    }
    EXPECT_EQ(TarnwickEngine::LiveObjectCount(), liveAtStart_) << "engine objects left alive";
  }

  const SdkLibrary& sdk() const { return SdkLibrary::Get(GetParam()); }
  SdkAbi::ContextRef context() const { return context_; }

  // The test's own context is freed by the test itself.
  void ForgetContext() { context_ = nullptr; }

  // Frees the list at the end of the test (a list freed before is ignored then).
  SdkAbi::OptionListRef Keep(SdkAbi::OptionListRef list) {
    kept_.push_back(list);
    return list;
  }

  // A list holding one expiration option: options that say which list they came from.
  SdkAbi::OptionListRef Marked(std::uint32_t mark) { return Keep(sdk().PGPOExpiration(context_, mark)); }

  // The engine's object behind a list handle, to look at its options.
  static std::shared_ptr<TarnwickEngine::OptionList> Inspect(SdkAbi::OptionListRef list) {
    return TarnwickEngine::Lookup<TarnwickEngine::OptionList>(list);
  }

  // The options of a live list; a failure, and no options, for any other handle.
  static TarnwickEngine::OptionSequence OptionsOf(SdkAbi::OptionListRef list) {
    const auto found = Inspect(list);
    if (found == nullptr) {
      ADD_FAILURE() << "not a live option list";
      return {};
    }
    return found->Options();
  }

  // The marks of a sequence's expiration options, in order.
  static std::vector<std::uint32_t> Marks(const TarnwickEngine::OptionSequence& options) {
    std::vector<std::uint32_t> marks;
    for (const auto& option : options) {
      if (const auto* mark = option.As<std::uint32_t>()) marks.push_back(*mark);
    }
    return marks;
  }

 private:
  std::size_t liveAtStart_ = 0;
  SdkAbi::ContextRef context_ = nullptr;
  std::vector<SdkAbi::OptionListRef> kept_;
};

inline std::string GenerationParamName(const ::testing::TestParamInfo<Generation>& info) {
  return GenerationName(info.param);
}

#define ENGINE_TEST_ON_BOTH_LIBRARIES(Suite)                                                          \
  INSTANTIATE_TEST_SUITE_P(SdkLibraries, Suite, ::testing::Values(Generation::KeySet, Generation::KeyDB), \
                           GenerationParamName)
