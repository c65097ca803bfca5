#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/WorkerPool.h"
#include "engine/io/InputSource.h"
#include "engine/io/ReadRelay.h"
#include "engine/messages/IntegrityProtectedData.h"
#include "platform/Processors.h"
#include "tests/messages/Packets.h"
#include "tests/support/ProcessorMask.h"

namespace {

using namespace TarnwickEngine::Decryption;
using DecryptTest::Bytes;
using DecryptTest::Decrypt;
using DecryptTest::Framing;
using DecryptTest::Outcome;
using DecryptTest::Source;

constexpr std::size_t kFirst = IntegrityProtectedData::kFirstChunkSize;
constexpr std::size_t kLargest = IntegrityProtectedData::kChunkSize;
constexpr std::uint8_t kTag = 18;

struct Cipher {
  const char* name;
  std::uint8_t number;
  std::size_t keyLength;
  std::size_t blockSize;
};
constexpr Cipher kCast5{"CAST-128", 3, 16, 8};
constexpr Cipher kAes256{"AES-256", 9, 32, 16};

SessionKey KeyFor(const Cipher& cipher, std::uint8_t seed = 3) {
  const Bytes key = DecryptTest::Pattern(cipher.keyLength, seed);
  return SessionKey{cipher.number, {key.begin(), key.end()}};
}

Bytes Message(const Bytes& plaintext, const Cipher& cipher, Framing framing) {
  const SessionKey key = KeyFor(cipher);
  return DecryptTest::Frame(kTag, DecryptTest::Seal(plaintext, cipher.name, Bytes(key.key.begin(), key.key.end())),
                            framing);
}

// Plaintext as a sender encrypts it: packets, so its first octet is a tag.
Bytes PacketData(std::size_t length, std::uint8_t seed) {
  Bytes data = DecryptTest::Pattern(length, seed);
  if (!data.empty()) data[0] |= 0x80;
  return data;
}

struct RoundTrip {
  const char* name;
  Cipher cipher;
  std::ptrdiff_t sizeFromEdge;  // ciphertext length relative to the edge
  std::size_t edge;             // in first chunks: 1 is the first chunk's end, 3 the second's
  Framing framing;
  std::size_t readSize;
};

// Chunk ends at the edges that matter: the detection code split across
// chunks, a body that ends exactly at a chunk's end, empty data, chunks big
// enough for threads; with both block sizes, one length or partial lengths,
// and any read size.
TEST(IntegrityProtectedData, DecryptsAcrossChunkEdges) {
  const RoundTrip cases[] = {
      {"empty data", kCast5, 0, 0, Framing::FiveOctetLength, 65536},
      {"one byte, 128-bit blocks", kAes256, 1, 0, Framing::PartialChunks, 65536},
      {"one short of the first chunk", kCast5, -1, 1, Framing::PartialChunks, 65536},
      {"exactly the first chunk", kCast5, 0, 1, Framing::FiveOctetLength, 65536},
      {"one over the first chunk", kAes256, 1, 1, Framing::PartialChunks, 1000},
      {"code split across the first edge", kCast5, 10, 1, Framing::PartialChunks, 65536},
      {"exactly two chunks", kAes256, 0, 3, Framing::PartialChunks, 65536},
      {"code split across the second edge", kAes256, 7, 3, Framing::FiveOctetLength, 4096},
      {"largest chunks, threads, odd tail", kAes256, 12345, 3 * kLargest / kFirst, Framing::PartialChunks, 1 << 20},
      {"read byte by byte", kCast5, 100, 0, Framing::FiveOctetLength, 1},
  };
  for (const RoundTrip& c : cases) {
    // The ciphertext after the version octet: prefix, data, detection code.
    const std::ptrdiff_t overhead = static_cast<std::ptrdiff_t>(c.cipher.blockSize + 2 + 22);
    const std::ptrdiff_t base = c.edge == 0 ? 0 : static_cast<std::ptrdiff_t>(c.edge * kFirst) - overhead;
    const Bytes plaintext = PacketData(static_cast<std::size_t>(base + c.sizeFromEdge), 5);
    const Outcome outcome = Decrypt(Message(plaintext, c.cipher, c.framing), KeyFor(c.cipher), c.readSize);
    ASSERT_TRUE(outcome.opened) << c.name;
    EXPECT_FALSE(outcome.readFailed) << c.name;
    EXPECT_TRUE(outcome.whole) << c.name;
    EXPECT_TRUE(outcome.data == plaintext) << c.name << ": " << outcome.data.size() << " of " << plaintext.size();
  }
}

// One changed octet anywhere (data in the first or a later chunk, the
// detection code's tag or digest) fails the read or the end, never passes.
TEST(IntegrityProtectedData, AnyChangedOctetFailsTheData) {
  const Bytes plaintext = PacketData(2 * kLargest + 5000, 6);
  const Bytes message = Message(plaintext, kCast5, Framing::FiveOctetLength);
  const std::size_t header = 6;  // five-octet length form
  const std::size_t start = header + 1 + kCast5.blockSize + 2;
  const std::size_t positions[] = {header + 1 + 1,           // the prefix
                                   start,                    // the first data octet
                                   start + kFirst / 2,       // the first chunk
                                   start + kFirst + 100,     // the second chunk
                                   start + 2 * kLargest,     // a chunk decrypted by threads
                                   message.size() - 22,      // the code's tag
                                   message.size() - 1};      // the digest's last octet
  for (std::size_t position : positions) {
    Bytes changed = message;
    changed[position] ^= 0x01;
    const Outcome outcome = Decrypt(changed, KeyFor(kCast5));
    if (!outcome.opened) continue;  // the quick check caught it
    EXPECT_TRUE(outcome.readFailed) << position;
    EXPECT_FALSE(outcome.whole) << position;
  }
}

// A cut shows when its chunk is read: in the first, the data does not open
// (and is left to the slower path, which reports it); in a later one, the
// read fails.
TEST(IntegrityProtectedData, CutMessagesFailAndShortOnesDoNotOpen) {
  Bytes cutInFirst = Message(PacketData(kFirst / 2, 8), kAes256, Framing::PartialChunks);
  cutInFirst.pop_back();
  EXPECT_FALSE(Decrypt(cutInFirst, KeyFor(kAes256)).opened);

  Bytes cutLater = Message(PacketData(2 * kLargest, 8), kAes256, Framing::PartialChunks);
  cutLater.pop_back();
  const Outcome truncated = Decrypt(cutLater, KeyFor(kAes256));
  EXPECT_TRUE(truncated.opened);
  EXPECT_TRUE(truncated.readFailed);
  EXPECT_FALSE(truncated.whole);

  // Less than a prefix and a detection code.
  const Bytes body = {1, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0};
  EXPECT_FALSE(Decrypt(DecryptTest::Frame(kTag, body, Framing::FiveOctetLength), KeyFor(kCast5)).opened);
}

TEST(IntegrityProtectedData, DoesNotOpenForAnotherKeyVersionOrCipher) {
  const Bytes plaintext = PacketData(1000, 9);
  const Bytes message = Message(plaintext, kCast5, Framing::FiveOctetLength);
  EXPECT_TRUE(Decrypt(message, KeyFor(kCast5)).opened);
  EXPECT_FALSE(Decrypt(message, KeyFor(kCast5, 4)).opened) << "another key";

  Bytes version2 = message;
  version2[6] = 2;
  EXPECT_FALSE(Decrypt(version2, KeyFor(kCast5)).opened);

  SessionKey unknown = KeyFor(kCast5);
  unknown.cipher = 100;
  EXPECT_FALSE(Decrypt(message, unknown).opened);
  SessionKey wrongLength = KeyFor(kCast5);
  wrongLength.key.pop_back();
  EXPECT_FALSE(Decrypt(message, wrongLength).opened);
}

// Text where packets belong (an armored or cleartext-signed message put
// inside the encryption as it is) does not open.
TEST(IntegrityProtectedData, DoesNotOpenDataThatIsNotPackets) {
  const std::string text = "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nhello\n";
  const Bytes message = Message(Bytes(text.begin(), text.end()), kCast5, Framing::FiveOctetLength);
  EXPECT_FALSE(Decrypt(message, KeyFor(kCast5)).opened);
}

}  // namespace

namespace {

using TarnwickEngine::WorkerPool;

// Pools of the sizes a process may have: no threads (one processor), one, several.
struct PoolSize {
  const char* name;
  std::size_t workers;
};
constexpr PoolSize kPoolSizes[] = {{"inline", 0}, {"one thread", 1}, {"four threads", 4}};

// A message of many chunks, with its ciphertext's start in the packet.
struct LongMessage {
  Bytes plaintext = PacketData(5 * kLargest + 777, 11);
  Bytes packet = Message(plaintext, kCast5, Framing::FiveOctetLength);
  static constexpr std::size_t kCiphertext = 6 + 1;  // header, version
  // The end of the chunks read before it: 64 KiB, then twice as much each time.
  static std::size_t ChunkEnd(std::size_t chunks) {
    std::size_t end = 0;
    for (std::size_t size = kFirst; chunks > 0; --chunks, size = std::min(2 * size, kLargest)) end += size;
    return kCiphertext + end;
  }
};

// Every failure point of a message whose chunks are in flight fails the
// data on every pool size, and the message as sealed reads back whole.
TEST(IntegrityProtectedData, ReadsAndFailsAlikeOnEveryPoolSize) {
  const LongMessage message;
  const std::size_t size = message.packet.size();
  struct Case {
    const char* name;
    std::size_t flip;     // the octet changed, or none
    std::size_t cutAt;    // the packet's length, or whole
    std::size_t failAt;   // where reading fails, or never
    bool opens;
  };
  constexpr std::size_t kNone = SIZE_MAX;
  const Case cases[] = {
      {"as sealed", kNone, kNone, kNone, true},
      {"a byte changed in the fourth chunk", LongMessage::ChunkEnd(3) + 5000, kNone, kNone, true},
      {"a byte changed in the last whole chunk", size - kLargest / 2, kNone, kNone, true},
      {"cut inside a chunk in flight", kNone, LongMessage::ChunkEnd(4) + 12345, kNone, true},
      {"cut at a chunk's end", kNone, LongMessage::ChunkEnd(5), kNone, true},
      {"cut in the look-ahead after a chunk", kNone, LongMessage::ChunkEnd(5) + 10, kNone, true},
      {"cut inside the detection code", kNone, size - 10, kNone, true},
      {"the code's tag changed", size - 22, kNone, kNone, true},
      {"the code's last octet changed", size - 1, kNone, kNone, true},
      {"a read fails in a later chunk", kNone, kNone, size / 3, true},
      {"a read fails at a chunk's end", kNone, kNone, LongMessage::ChunkEnd(2), true},
      {"a read fails just before the end", kNone, kNone, size - 1, true},
      {"a read fails in the first chunk's look-ahead", kNone, kNone, LongMessage::ChunkEnd(1) + 3, false},
  };
  for (const PoolSize& pool : kPoolSizes) {
    const auto workers = std::make_shared<WorkerPool>(pool.workers);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pool.name) + ", " + c.name);
      Bytes packet = message.packet;
      if (c.flip != kNone) packet[c.flip] ^= 0x01;
      if (c.cutAt != kNone) packet.resize(c.cutAt);
      const bool intact = c.flip == kNone && c.cutAt == kNone && c.failAt == kNone;
      const Outcome outcome = Decrypt(packet, KeyFor(kCast5), 100000, workers, c.failAt);
      ASSERT_EQ(outcome.opened, c.opens);
      if (!c.opens) continue;
      EXPECT_EQ(outcome.readFailed, !intact);
      EXPECT_EQ(outcome.whole, intact);
      if (intact) {
        EXPECT_TRUE(outcome.data == message.plaintext);
      }
    }
  }
}

// Puts the calling thread's processors back, and lets the pool made on
// them go.
class ProcessorsRestored : public TestSupport::ProcessorMaskRestored {
 public:
  ~ProcessorsRestored() { WorkerPool::ReleaseShared(); }
};

// The threads the reading stage ran on, for one message.
std::set<std::thread::id> ReadingThreads(const Bytes& packet, std::shared_ptr<WorkerPool> pool, Outcome& outcome) {
  std::set<std::thread::id> threads;
  std::mutex mutex;
  Source source(packet);
  PacketHeader header;
  EXPECT_TRUE(ReadPacketHeader(source.Get(), header));
  PacketBody body(source.Get(), header);
  IntegrityProtectedData::Reading reading{std::move(pool), [&] {
                                            const std::lock_guard lock(mutex);
                                            threads.insert(std::this_thread::get_id());
                                            return false;
                                          }};
  const auto data = IntegrityProtectedData::Open(body, KeyFor(kCast5), std::move(reading));
  if (data == nullptr) return threads;
  outcome.opened = true;
  Bytes piece(70000);
  std::size_t got = 0;
  while (data->Read(piece.data(), piece.size(), &got) && got > 0) {
    outcome.data.insert(outcome.data.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  outcome.whole = data->ReadToEnd();
  return threads;
}

// With threads, the body is read ahead on them; on one processor the
// process's pool has none, and the same message reads back the same with
// every stage on the calling thread.
TEST(IntegrityProtectedData, ReadsAheadOnThePoolAndInlineOnOneProcessor) {
  const LongMessage message;
  Outcome threaded;
  const auto ahead = ReadingThreads(message.packet, std::make_shared<WorkerPool>(2), threaded);
  EXPECT_TRUE(threaded.whole);
  EXPECT_TRUE(threaded.data == message.plaintext);
  EXPECT_GT(ahead.size(), 1u) << "only the calling thread read";

  const ProcessorsRestored restored;
  ASSERT_FALSE(restored.Saved().empty());
  ASSERT_TRUE(Platform::AllowOnlyProcessors({restored.Saved().front()}));
  WorkerPool::ReleaseShared();
  ASSERT_EQ(WorkerPool::Shared()->Workers(), 0u);
  Outcome inline_;
  const auto here = ReadingThreads(message.packet, nullptr, inline_);
  EXPECT_TRUE(inline_.whole);
  EXPECT_TRUE(inline_.data == message.plaintext);
  EXPECT_EQ(here, std::set<std::thread::id>{std::this_thread::get_id()});
  Bytes changed = message.packet;
  changed[LongMessage::ChunkEnd(4) + 1] ^= 0x80;
  const Outcome damaged = Decrypt(changed, KeyFor(kCast5));
  EXPECT_TRUE(damaged.opened);
  EXPECT_TRUE(damaged.readFailed);
  EXPECT_FALSE(damaged.whole);
}

// Stopping, or letting go, with chunks in flight returns once their tasks
// are done; reads after a stop fail.
TEST(IntegrityProtectedData, StopsWithChunksInFlight) {
  const LongMessage message;
  const auto pool = std::make_shared<WorkerPool>(4);
  for (const std::size_t readFirst : {std::size_t{0}, std::size_t{1}, 3 * kLargest}) {
    SCOPED_TRACE(readFirst);
    for (const bool stop : {true, false}) {
      Source source(message.packet);
      PacketHeader header;
      ASSERT_TRUE(ReadPacketHeader(source.Get(), header));
      PacketBody body(source.Get(), header);
      auto data = IntegrityProtectedData::Open(body, KeyFor(kCast5), {pool, nullptr});
      ASSERT_NE(data, nullptr);
      Bytes piece(readFirst);
      std::size_t got = 0;
      if (readFirst > 0) {
        EXPECT_TRUE(data->Read(piece.data(), piece.size(), &got));
        EXPECT_EQ(got, readFirst);
      }
      if (!stop) continue;  // dropped with its tasks in flight
      data->Stop();
      EXPECT_FALSE(data->Read(piece.data(), 1, &got));
      EXPECT_FALSE(data->ReadToEnd());
    }
  }
}

// The observer of an input read ahead on the pool is told on the reading
// side's owner, in pieces no larger than the input's own; its cancel stops
// the data and the input.
TEST(IntegrityProtectedData, ObserverIsToldOnTheCallingThread) {
  using TarnwickEngine::Io::InputSource;
  const LongMessage message;
  class Observer final : public TarnwickEngine::Io::ReadObserver {
   public:
    explicit Observer(std::uint64_t cancelAt) : cancelAt_(cancelAt) {}
    SdkAbi::SdkError Advanced(std::uint64_t bytes) override {
      otherThread |= std::this_thread::get_id() != owner_;
      largest = std::max(largest, bytes);
      done += bytes;
      return done >= cancelAt_ ? TarnwickEngine::kPGPError_UserAbort : 0;
    }
    bool otherThread = false;
    std::uint64_t largest = 0;
    std::uint64_t done = 0;

   private:
    std::uint64_t cancelAt_;
    std::thread::id owner_ = std::this_thread::get_id();
  };
  const auto pool = std::make_shared<WorkerPool>(3);
  for (const std::uint64_t cancelAt : {UINT64_MAX, std::uint64_t{2} * kLargest}) {
    SCOPED_TRACE(cancelAt);
    InputSource input(TarnwickEngine::CallerBuffer{message.packet.data(),
                                                   static_cast<std::uint32_t>(message.packet.size())});
    Observer observer(cancelAt);
    input.Observe(&observer);
    ByteSource source([&](std::uint8_t* out, std::size_t length) { return input.ReadBytes(out, length); });
    PacketHeader header;
    ASSERT_TRUE(ReadPacketHeader(source, header));
    PacketBody body(source, header);
    auto data = IntegrityProtectedData::Open(body, KeyFor(kCast5), {pool, [&] { return input.Failure() != 0; }});
    ASSERT_NE(data, nullptr);
    TarnwickEngine::Io::ReadRelay relay(input);
    Bytes piece(50000);
    std::size_t got = 0;
    std::uint64_t plain = 0;
    bool failed = false;
    for (;;) {
      if (relay.Deliver() != 0 || !data->Read(piece.data(), piece.size(), &got)) {
        failed = true;
        data->Stop();
        break;
      }
      if (got == 0) break;
      plain += got;
    }
    const bool whole = !failed && data->ReadToEnd();
    const auto answer = relay.Finish();
    EXPECT_FALSE(observer.otherThread);
    EXPECT_LE(observer.largest, InputSource::kObservedPiece);
    EXPECT_EQ(input.Observer(), &observer) << "the observer was not given back";
    if (cancelAt == UINT64_MAX) {
      EXPECT_TRUE(whole);
      EXPECT_EQ(plain, message.plaintext.size());
      EXPECT_EQ(observer.done, message.packet.size());
      EXPECT_EQ(answer, 0);
    } else {
      EXPECT_TRUE(failed);
      EXPECT_EQ(answer, TarnwickEngine::kPGPError_UserAbort);
      EXPECT_EQ(input.Failure(), TarnwickEngine::kPGPError_UserAbort);
      EXPECT_LT(plain, message.plaintext.size());
    }
  }
}

}  // namespace
