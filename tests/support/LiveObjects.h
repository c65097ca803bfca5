// Whether a call released every engine object it made, on every path: the
// engine's live objects counted when a case (or one step of it) starts, and
// the count again at its end. Objects made once and kept (a thread's
// context) must exist before Start.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "engine/core/Diagnostics.h"

namespace TestSupport {

class LiveObjectCheck {
 public:
  void Start() { before_ = TarnwickEngine::LiveObjectCount(); }
  void Check() const { EXPECT_EQ(TarnwickEngine::LiveObjectCount(), before_) << "objects left alive"; }

 private:
  std::size_t before_ = 0;
};

}  // namespace TestSupport
