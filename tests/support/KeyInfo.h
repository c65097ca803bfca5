// The component's key information of a key text, for tests that look at one
// field or compare two keys; a text it cannot read fails the case.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "component/Tarnwick.h"

namespace TestSupport {

inline Tarnwick::TPGPKeyInfoRec InfoOf(const std::string& keyText) {
  Tarnwick::TPGPKeyInfoRec info;
  EXPECT_TRUE(Tarnwick::GetKeyInfo(keyText, info));
  return info;
}

}  // namespace TestSupport
