// A suite that runs with the component started and one key pair ("321",
// passphrase kKeyPairPassphrase) made for it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "component/Tarnwick.h"

namespace ComponentTesting {

inline constexpr const char* kKeyPairPassphrase = "479";

class KeyPairSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tarnwick::ComponentStartup();
    keyPair_ = new std::string;
    Tarnwick::GenerateKeyPair(0, "321", kKeyPairPassphrase, *keyPair_, 1024, 2048);
  }
  static void TearDownTestSuite() {
    delete keyPair_;
    keyPair_ = nullptr;
    Tarnwick::ComponentShutdown();
  }
  void SetUp() override { ASSERT_FALSE(keyPair_->empty()) << "no key pair was generated"; }

  static const std::string& KeyPair() { return *keyPair_; }

 private:
  inline static std::string* keyPair_ = nullptr;
};

}  // namespace ComponentTesting
