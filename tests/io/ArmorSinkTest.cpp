// The armor stage against armor made with Botan's base64 and CRC-24, for
// every kind of block, lengths around the line and flush steps, and the
// bytes written in pieces split at every point.
#include <gtest/gtest.h>

#include <botan/base64.h>
#include <botan/hash.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/OutputSinks.h"

namespace {

using TarnwickEngine::Io::ArmorKind;
using TarnwickEngine::Io::ArmorSink;
using TarnwickEngine::Io::OutputSink;
using Bytes = std::vector<std::uint8_t>;

// Ends the chain in memory: it gathers what the armor stage writes and notes whether Commit was
// passed on.
class TextSink final : public OutputSink {
 public:
  void Write(const std::uint8_t* data, std::size_t length) override { text.append(data, data + length); }
  void Commit() override { committed = true; }

  std::string text;
  bool committed = false;
};

// A generator with a fixed start, so a length gives the same bytes in every run. The state wraps
// at 32 bits, and the top byte is used because the low bits of such a generator repeat quickly.
Bytes Pattern(std::size_t length) {
  Bytes bytes(length);
  std::uint32_t state = 0x12345678;
  for (auto& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

std::string Expected(const Bytes& data, const std::string& title, const std::string& version) {
  std::string text = "-----BEGIN " + title + "-----\n";
  // Without a version the header line is dropped, but the blank line before the data stays.
  if (!version.empty()) text += "Version: " + version + "\n";
  text += "\n";
  // 48 bytes make a full line of 64 characters. 50 bytes give one such line and one of 4; no data
  // gives no line at all.
  for (std::size_t at = 0; at < data.size(); at += 48) {
    text += Botan::base64_encode(data.data() + at, std::min<std::size_t>(48, data.size() - at)) + "\n";
  }
  auto crc = Botan::HashFunction::create_or_throw("CRC24");
  crc->update(data.data(), data.size());
  const auto value = crc->final();
  // The checksum's 3 bytes become exactly 4 characters, without padding.
  return text + "=" + Botan::base64_encode(value.data(), value.size()) + "\n-----END " + title + "-----\n";
}

// The armor of data written in pieces that end at the given points.
std::string Armored(const Bytes& data, ArmorKind kind, const std::string& version, const std::vector<std::size_t>& ends) {
  TextSink sink;
  {
    ArmorSink armor(sink, kind, version);
    std::size_t at = 0;
    // The ends are offsets, not lengths, and must ascend within the data, or end - at would wrap.
    // For 10 bytes, {4} writes 4 and then 6.
    for (std::size_t end : ends) {
      armor.Write(data.data() + at, end - at);
      at = end;
    }
    armor.Write(data.data() + at, data.size() - at);
    armor.Commit();
  }
  EXPECT_TRUE(sink.committed);
  return sink.text;
}

struct Kind {
  ArmorKind kind;
  const char* title;
};
constexpr Kind kKinds[] = {{ArmorKind::Message, "PGP MESSAGE"},
                           {ArmorKind::Signature, "PGP SIGNATURE"},
                           {ArmorKind::PublicKeyBlock, "PGP PUBLIC KEY BLOCK"},
                           {ArmorKind::PrivateKeyBlock, "PGP PRIVATE KEY BLOCK"}};

TEST(ArmorSink, SameBytesAsBotansBase64AndChecksumWrittenInAnyPieces) {
  for (const Kind& kind : kKinds) {
    // Up to 200 bytes reaches past four full lines (192) and meets every remainder of a line and
    // of a base64 group.
    for (std::size_t length = 0; length <= 200; ++length) {
      SCOPED_TRACE(testing::Message() << kind.title << ", " << length << " bytes");
      const Bytes data = Pattern(length);
      const std::string expected = Expected(data, kind.title, "");
      ASSERT_EQ(Armored(data, kind.kind, "", {}), expected);
      // Splits at 0 and at length also try an empty first and last piece.
      for (std::size_t split = 0; split <= length; ++split) {
        ASSERT_EQ(Armored(data, kind.kind, "", {split}), expected) << "split at " << split;
      }
    }
  }
}

TEST(ArmorSink, LargeDataAcrossFlushesInUnevenPieces) {
  // Past several 64 KiB flushes of text, in pieces that end mid-line.
  const Bytes data = Pattern(300001);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.title);
    const std::string expected = Expected(data, kind.title, "Tarnwick 1.0");
    EXPECT_EQ(Armored(data, kind.kind, "Tarnwick 1.0", {}), expected);
    std::vector<std::size_t> ends;
    // The step changes before it is added, giving ends 1, 5, 18, 58 and so on. It is at least 1,
    // so the ends ascend as Armored needs.
    for (std::size_t end = 1, step = 1; end < data.size(); step = step * 3 % 65537 + 1, end += step) ends.push_back(end);
    EXPECT_EQ(Armored(data, kind.kind, "Tarnwick 1.0", ends), expected);
  }
}

}  // namespace
