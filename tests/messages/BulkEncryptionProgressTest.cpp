// The bulk road with a progress handler: its reading thread only counts, the
// events come on the calling thread, in the reader's steps, and a cancel
// stops the reader and the writer before the whole input is through.
#include <gtest/gtest.h>

#include <botan/auto_rng.h>
#include <botan/rsa.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/io/InputSource.h"
#include "engine/io/OutputSinks.h"
#include "engine/messages/BulkEncryption.h"
#include "engine/messages/Progress.h"
#include "engine/openpgp/SymmetricAlgorithms.h"

namespace {

using namespace TarnwickEngine;
using Messages::Progress;

constexpr std::uint8_t kRsa = 1;
constexpr std::uint8_t kAes128 = 7;

// Filled by Record through the handler's user value. The thread must be set before the first
// event, since a default id equals that of no running thread and would mark the event as
// elsewhere.
struct Log {
  std::thread::id thread;
  bool cancelInMiddle = false;
  std::vector<SdkAbi::EventProgressData> events;
  bool elsewhere = false;  // an event on another thread than the calling one
};

SdkAbi::SdkError Record(SdkAbi::ContextRef, SdkAbi::Event* event, void* userValue) {
  Log& log = *static_cast<Log*>(userValue);
  log.elsewhere = log.elsewhere || std::this_thread::get_id() != log.thread;
  const SdkAbi::EventProgressData& progress = event->data.progressData;
  log.events.push_back(progress);
  // A nonzero result asks for the cancel. Events at 0 and at the total let the run go on, so the
  // cancel falls while data is still moving.
  return log.cancelInMiddle && progress.done > 0 && progress.done < progress.total ? 1 : 0;
}

// Takes what it is given; the road never commits.
class CountingSink final : public Io::OutputSink {
 public:
  // The data is dropped and just its length kept, which is enough to see how far the writer came.
  void Write(const std::uint8_t*, std::size_t length) override { written += length; }
  void Commit() override { committed = true; }
  std::size_t written = 0;
  bool committed = false;
};

Messages::RecipientKey RsaRecipient() {
  // The key pair is made at the first call and shared by later ones. Its private half is gone
  // afterwards, so the output cannot be decrypted here; the test looks at counts and events.
  static const Messages::RecipientKey recipient = [] {
    Botan::AutoSeeded_RNG rng;
    const Botan::RSA_PrivateKey key(rng, 1024);
    Messages::RecipientKey made;
    made.keyId = {1, 2, 3, 4, 5, 6, 7, 8};
    made.algorithm = kRsa;
    made.values = {key.get_n(), key.get_e()};
    return made;
  }();
  return recipient;
}

TEST(BulkEncryptionProgress, EventsComeOnTheCallingThreadAndACancelStopsTheStages) {
  struct Case {
    const char* name;
    std::size_t size;
    bool cancel;
  };
  const Case cases[] = {
      {"one piece", 100000, false},
      {"many chunks", std::size_t{5} << 20, false},
      {"many chunks, cancelled", std::size_t{16} << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data(c.size, 'x');
    Io::InputSource input(CallerBuffer{data.data(), static_cast<std::uint32_t>(data.size())});
    Log log;
    log.thread = std::this_thread::get_id();
    log.cancelInMiddle = c.cancel;
    Progress progress(nullptr, EventHandlerValue{&Record, &log});
    // The order matters: the log is complete before the handler is attached, and the input is
    // watched and the progress started before the encryption reads anything.
    progress.Watch(input);
    ASSERT_EQ(progress.Start(), 0);
    CountingSink sink;
    const SdkAbi::SdkError result = Messages::EncryptInBulk({RsaRecipient()}, kAes128, input, sink);
    EXPECT_FALSE(sink.committed);
    // Checked before the cases part, because the input must have its observer back after a cancel
    // too.
    EXPECT_EQ(input.Observer(), &progress) << "the observer was not given back";
    EXPECT_FALSE(log.elsewhere) << "told on the reading thread";
    ASSERT_FALSE(log.events.empty());
    for (std::size_t at = 1; at < log.events.size(); ++at) {
      EXPECT_GE(log.events[at].done, log.events[at - 1].done) << at;
      // An event may come late by up to one observed piece, so the gap between two events can
      // exceed a step by that much.
      EXPECT_LE(log.events[at].done - log.events[at - 1].done, Messages::kProgressStep + Io::InputSource::kObservedPiece)
          << at;
    }
    if (c.cancel) {
      EXPECT_EQ(result, kPGPError_UserAbort);
      EXPECT_LT(log.events.back().done, data.size());
      // A full run writes more than the input's size, as checked below, so a smaller count shows
      // that the writer stopped early.
      EXPECT_LT(sink.written, data.size()) << "the writer went on after the cancel";
      continue;
    }
    EXPECT_EQ(result, 0);
    // Finish comes before the look at the last event, so that an event it sends is covered too.
    EXPECT_EQ(progress.Finish(), 0);
    EXPECT_EQ(log.events.back().done, data.size());
    // The input is one repeated letter and would shrink if compressed; output larger than it shows
    // that the data went through uncompressed, with the message's own overhead added.
    EXPECT_GT(sink.written, data.size());
    // The division rounds down, so a last, partial step asks for no event of its own. Smaller
    // inputs need just the one event checked above.
    if (c.size > Messages::kProgressStep) {
      EXPECT_GE(log.events.size(), c.size / Messages::kProgressStep);
    }
  }
}

}  // namespace
