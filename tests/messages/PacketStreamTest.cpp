/*
 * Checks the two steps of reading a packet from a byte source: ReadPacketHeader takes the tag and
 * the first length, then PacketBody takes the body from the same source and follows further
 * partial lengths by itself. Both move one shared position, so a body must be read to its end
 * before the next header is asked for. A read of zero bytes ends a body, and only Malformed then
 * tells a full body from one cut short.
 */
#include <gtest/gtest.h>


#include "engine/messages/PacketStream.h"
#include "tests/messages/Packets.h"

namespace {

using namespace TarnwickEngine::Decryption;
using DecryptTest::Bytes;
using DecryptTest::Framing;
using DecryptTest::Source;

// Where valid is false the fields after it are fillers that the test does not look at.
struct HeaderCase {
  const char* name;
  Bytes bytes;
  bool valid;
  std::uint8_t tag;
  // With partial set, the length of the first chunk only; 0 where the body runs to the end of the
  // input.
  std::uint64_t length;
  bool partial;
  bool toEnd;
};

// The two-octet form gives (first - 192) * 256 + second + 192: C0 00 is 192, and DF FF is 31 * 256
// + 255 + 192 = 8383. A partial length is a power of two with its exponent in the low five bits,
// so E9 is 2^9 = 512.
TEST(PacketHeaders, EveryLengthFormReadsAsWritten) {
  const HeaderCase cases[] = {
      {"new one-octet", {0xC1, 0x05}, true, 1, 5, false, false},
      {"new two-octet low", {0xD2, 0xC0, 0x00}, true, 18, 192, false, false},
      {"new two-octet high", {0xD2, 0xDF, 0xFF}, true, 18, 8383, false, false},
      {"new five-octet", {0xD2, 0xFF, 0x00, 0x01, 0x00, 0x00}, true, 18, 65536, false, false},
      {"new partial", {0xD2, 0xE9}, true, 18, 512, true, false},
      {"old one-octet", {0x84, 0x05}, true, 1, 5, false, false},
      {"old two-octet", {0x85, 0x01, 0x00}, true, 1, 256, false, false},
      {"old four-octet", {0x86, 0x00, 0x00, 0x01, 0x00}, true, 1, 256, false, false},
      {"old indeterminate", {0xA3}, true, 8, 0, false, true},
      {"no packet tag bit", {0x12, 0x00}, false, 0, 0, false, false},
      {"armor text", {'-', '-', '-'}, false, 0, 0, false, false},
      {"cut after the tag", {0xD2}, false, 0, 0, false, false},
      {"cut five-octet length", {0xD2, 0xFF, 0x00}, false, 0, 0, false, false},
      {"cut old two-octet length", {0x85, 0x01}, false, 0, 0, false, false},
      {"nothing", {}, false, 0, 0, false, false},
  };
  for (const HeaderCase& c : cases) {
    Source source(c.bytes);
    PacketHeader header;
    ASSERT_EQ(ReadPacketHeader(source.Get(), header), c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_EQ(header.tag, c.tag) << c.name;
    EXPECT_EQ(header.length, c.length) << c.name;
    EXPECT_EQ(header.partial, c.partial) << c.name;
    EXPECT_EQ(header.toEndOfInput, c.toEnd) << c.name;
  }
}

// A body read through its framing gives back exactly its bytes, whatever
// the read sizes, and leaves what follows it for the next packet.
TEST(PacketBodies, EveryFramingGivesBackTheBodyAndNoMore) {
  const Bytes body = DecryptTest::Pattern(3 * 8192 + 77, 1);
  // The indeterminate framing is left out, as its body would take in the packet that follows.
  for (Framing framing : {Framing::FiveOctetLength, Framing::PartialChunks, Framing::OldFourOctet}) {
    for (std::size_t readSize : {std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20}) {
      Bytes bytes = DecryptTest::Frame(11, body, framing);
      // A header of tag 1 with length zero. A reader that goes even one byte too far makes the
      // header read below fail or give another tag.
      bytes.push_back(0xC1);  // the next packet
      bytes.push_back(0x00);
      Source source(bytes);
      PacketHeader header;
      ASSERT_TRUE(ReadPacketHeader(source.Get(), header));
      PacketBody reader(source.Get(), header);
      Bytes read;
      Bytes piece(readSize);
      for (std::size_t got; (got = reader.Read(piece.data(), piece.size())) > 0;) {
        read.insert(read.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
      }
      EXPECT_FALSE(reader.Malformed());
      EXPECT_EQ(read, body) << static_cast<int>(framing) << " read size " << readSize;
      ASSERT_TRUE(ReadPacketHeader(source.Get(), header));
      EXPECT_EQ(header.tag, 1);
    }
  }
}

TEST(PacketBodies, BodiesCutShortAreMalformed) {
  const Bytes body = DecryptTest::Pattern(3 * 8192 + 77, 2);
  for (Framing framing : {Framing::FiveOctetLength, Framing::PartialChunks, Framing::OldFourOctet}) {
    // In the partial framing, 77 removes the last part but leaves its length, 78 also cuts into
    // that length, and 8192 + 77 leaves 5 bytes of the third chunk. With a fixed length they just
    // shorten the body. The first header stays intact throughout.
    for (std::size_t cut : {std::size_t{1}, std::size_t{77}, std::size_t{78}, std::size_t{8192 + 77}}) {
      Bytes bytes = DecryptTest::Frame(11, body, framing);
      bytes.resize(bytes.size() - cut);
      Source source(bytes);
      PacketHeader header;
      ASSERT_TRUE(ReadPacketHeader(source.Get(), header));
      PacketBody reader(source.Get(), header);
      Bytes piece(1 << 16);
      while (reader.Read(piece.data(), piece.size()) > 0) {
      }
      EXPECT_TRUE(reader.Malformed()) << static_cast<int>(framing) << " cut " << cut;
    }
  }
}

}  // namespace
