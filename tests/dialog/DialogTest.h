// Base of the dialog tests: the dialog library opened for the test and closed
// after it (the component loads it for each dialog), a fresh context, and a
// failure if any engine object the test made is still alive at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/core/Diagnostics.h"
#include "tests/dialog/DialogLibraries.h"

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    liveAtStart_ = TarnwickEngine::LiveObjectCount();
    ASSERT_EQ(Sdk().NewContext(SdkAbi::kContextApiVersion, &context_), 0);
  }

  void TearDown() override {
    for (SdkAbi::OptionListRef list : kept_) Sdk().FreeOptionList(list);
    if (context_ != nullptr) {
      EXPECT_EQ(Sdk().FreeContext(context_), 0);
    }
    EXPECT_EQ(TarnwickEngine::LiveObjectCount(), liveAtStart_) << "engine objects left alive";
  }

  SdkAbi::ContextRef context() const { return context_; }
  const DialogLibrary& dialogs() const { return dialogs_; }

  // Frees the list at the end of the test.
  SdkAbi::OptionListRef Keep(SdkAbi::OptionListRef list) {
    kept_.push_back(list);
    return list;
  }

  // A list with one parent-window option; the test fails if it cannot be made.
  // It belongs to the call it is passed to: the live-object check at the end
  // of the test fails if that call leaves it behind.
  SdkAbi::OptionListRef ParentWindow(std::uintptr_t window) {
    const SdkAbi::OptionListRef list = dialogs().ParentWindowHandle(context_, window);
    EXPECT_NE(list, nullptr);
    return list;
  }

  // A persistent list with the options of the list given, as the component
  // builds it; freed at the end of the test.
  SdkAbi::OptionListRef Built(SdkAbi::OptionListRef from) {
    SdkAbi::OptionListRef built = nullptr;
    EXPECT_EQ(Sdk().BuildOptionList(context_, &built, from, SdkAbi::OptionListEnd()), 0);
    return Keep(built);
  }

  // The dialog call as the component makes it: one option list, then the end marker.
  SdkAbi::SdkError Collect(std::uint32_t neededBits, SdkAbi::OptionListRef options) {
    return dialogs().CollectRandomData(context_, neededBits, options, SdkAbi::OptionListEnd());
  }
  // ... and with no option list at all.
  SdkAbi::SdkError CollectWithoutOptions(std::uint32_t neededBits) {
    return dialogs().CollectRandomData(context_, neededBits, SdkAbi::OptionListEnd());
  }

 private:
  DialogLibrary dialogs_;
  std::size_t liveAtStart_ = 0;
  SdkAbi::ContextRef context_ = nullptr;
  std::vector<SdkAbi::OptionListRef> kept_;
};
