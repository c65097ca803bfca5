// Eight threads use the component at once, each with its own context:
// encoding, decoding, signing and verifying, every result checked.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "component/Tarnwick.h"

namespace {

constexpr const char* kPassphrase = "479";
constexpr int kThreads = 8;
constexpr int kRounds = 6;

// One thread's work; the number of wrong results.
int Work(const std::string& keyPair, int thread) {
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string data = "thread " + std::to_string(thread) + " round " + std::to_string(round);
    std::string message;
    std::string decoded;
    std::string signature;
    Tarnwick::TSigners signers;
    wrong += !Tarnwick::EncodeData({keyPair}, data, false, message, false, {}, {}, true, false);
    wrong += !Tarnwick::DecodeData({keyPair}, kPassphrase, message, false, decoded, false, signers, false);
    wrong += decoded != data;
    wrong += !Tarnwick::SignDetached(keyPair, kPassphrase, data, false, signature, false, true);
    wrong += !Tarnwick::VerifyDetached({keyPair}, data, false, signature, false, signers);
    wrong += signers.size() != 1 || signers[0].Status != 1;
    wrong += Tarnwick::VerifyDetached({keyPair}, data + "?", false, signature, false, signers);
  }
  return wrong;
}

TEST(Threads, EachThreadEncodesDecodesSignsAndVerifiesCorrectly) {
  Tarnwick::ComponentStartup();
  std::string keyPair;
  ASSERT_TRUE(Tarnwick::GenerateKeyPair(0, "321", kPassphrase, keyPair, 1024, 2048));

  std::vector<int> wrong(kThreads, 0);
  std::vector<Tarnwick::ContextRef> contexts(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      contexts[t] = Tarnwick::GetContext();
      // Start together, so the calls really overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      wrong[t] = Work(keyPair, t);
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NE(contexts[t], nullptr);
    for (int u = 0; u < t; ++u) EXPECT_NE(contexts[t], contexts[u]);
  }
  Tarnwick::ComponentShutdown();
}

}  // namespace
