// A fixture on Base whose every case has a fresh GnuPG home: the case is
// skipped where gpg is missing, Base's own set-up runs, a home that could not
// be made fails it, and only then does FillHome put in what the case needs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Gnupg.h"

namespace TestGnupg {

template <class Base = testing::Test>
class HomeSuite : public Base {
 protected:
  explicit HomeSuite(const std::string& purpose) : home_(purpose) {}

  void SetUp() override {
    if (!Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
    Base::SetUp();
    ASSERT_TRUE(home_.Ready());
    FillHome();
  }
  virtual void FillHome() {}

  Home home_;
};

}  // namespace TestGnupg
