#include <gtest/gtest.h>

#include <memory>

#include "engine/messages/IntegrityProtectedData.h"
#include "tests/messages/Packets.h"

namespace {

using namespace TarnwickEngine::Decryption;
using DecryptTest::Bytes;
using DecryptTest::Decrypt;
using DecryptTest::Framing;
using DecryptTest::Outcome;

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
