// Packet lengths, MPIs and the DSA input from a digest, at their boundaries
// and against the examples OpenPGP gives for them.
#include <gtest/gtest.h>

#include <botan/bigint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/SignatureWriter.h"

namespace KeygenTest {
namespace {

namespace OpenPgp = TarnwickEngine::OpenPgp;
using Octets = std::vector<uint8_t>;

Octets Plain(const OpenPgp::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PacketEncoding, NewFormatLengthsTakeTheShortestForm) {
  struct Case {
    std::size_t length;
    Octets header;  // after the tag octet
  };
  const Case cases[] = {
      {0, {0x00}},
      {100, {0x64}},  // RFC 4880's own examples of lengths
      {1723, {0xC5, 0xFB}},
      {100000, {0xFF, 0x00, 0x01, 0x86, 0xA0}},
      {191, {0xBF}},
      {192, {0xC0, 0x00}},
      {8383, {0xDF, 0xFF}},
      {8384, {0xFF, 0x00, 0x00, 0x20, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    OpenPgp::Bytes packet;
    OpenPgp::PutPacketHeader(packet, OpenPgp::kTagUserId, c.length);
    Octets expected = c.header;
    expected.insert(expected.begin(), 0xCD);  // new-format tag 13
    EXPECT_EQ(Plain(packet), expected);

    // The subpacket form counts the type octet in its length.
    if (c.length > 0) {
      OpenPgp::Bytes subpacket;
      OpenPgp::PutSubpacket(subpacket, 11, Octets(c.length - 1, 0xAB));
      ASSERT_GE(subpacket.size(), c.header.size() + 1);
      EXPECT_EQ(Octets(subpacket.begin(), subpacket.begin() + c.header.size()), c.header);
      EXPECT_EQ(subpacket[c.header.size()], 11);
      EXPECT_EQ(subpacket.size(), c.header.size() + c.length);
    }

    // What is written reads back as the same tag and length.
    OpenPgp::Bytes whole = packet;
    whole.resize(whole.size() + c.length);
    OpenPgp::Reader reader(whole);
    uint8_t tag = 0;
    std::size_t length = 0;
    ASSERT_TRUE(OpenPgp::ReadPacketHeader(reader, tag, length));
    EXPECT_EQ(tag, OpenPgp::kTagUserId);
    EXPECT_EQ(length, c.length);
  }
}

TEST(PacketEncoding, MpisCarryExactBitCountsAndNoLeadingZeros) {
  struct Case {
    const char* hex;
    Octets encoded;
  };
  const Case cases[] = {
      {"01", {0x00, 0x01, 0x01}},  // RFC 4880's own examples of MPIs
      {"01FF", {0x00, 0x09, 0x01, 0xFF}},
      {"80", {0x00, 0x08, 0x80}},
      {"00000000000000000000000000007F", {0x00, 0x07, 0x7F}},
      {"0100", {0x00, 0x09, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const Botan::BigInt value("0x" + std::string(c.hex));
    OpenPgp::Bytes out;
    OpenPgp::PutMpi(out, value);
    EXPECT_EQ(Plain(out), c.encoded);

    OpenPgp::Reader reader(out);
    Botan::BigInt read;
    ASSERT_TRUE(reader.ReadMpi(read));
    EXPECT_EQ(read, value);
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(PacketEncoding, DsaTakesTheLeftmostBitsOfTheDigest) {
  // A SHA-256-sized digest with every bit position distinguishable.
  Octets digest(32);
  for (std::size_t i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<uint8_t>(0x9D + 37 * i);
  }
  const Botan::BigInt whole(digest.data(), digest.size());
  for (std::size_t qBits : {160u, 161u, 167u, 224u, 255u, 256u, 384u}) {
    SCOPED_TRACE(qBits);
    const Octets input = OpenPgp::DsaInputFromDigest(digest, qBits);
    const Botan::BigInt expected = qBits >= 256 ? whole : whole >> (256 - qBits);
    EXPECT_EQ(Botan::BigInt(input.data(), input.size()), expected);
    EXPECT_EQ(input.size(), std::min<std::size_t>((qBits + 7) / 8, 32));
  }
}

}  // namespace
}  // namespace KeygenTest
