// The sliced CRC-24 against Botan's, over lengths on both sides of every
// eight-byte step and continued across every split point.
#include <gtest/gtest.h>

#include <botan/hash.h>
#include <botan/system_rng.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/openpgp/Crc24.h"

namespace {

using TarnwickEngine::OpenPgp::kCrc24Init;
using TarnwickEngine::OpenPgp::UpdateCrc24;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t BotanCrc(const std::uint8_t* data, std::size_t length) {
  auto crc = Botan::HashFunction::create_or_throw("CRC24");
  crc->update(data, length);
  const auto value = crc->final();
  // Botan gives the three bytes with the highest first, while UpdateCrc24 keeps the value in the
  // low 24 bits of an integer.
  return (std::uint32_t{value[0]} << 16) | (std::uint32_t{value[1]} << 8) | value[2];
}

Bytes Random(std::size_t length) {
  Bytes bytes(length);
  Botan::system_rng().randomize(bytes.data(), bytes.size());
  return bytes;
}

TEST(Crc24, TheCheckValueOfTheAlgorithm) {
  constexpr std::string_view check = "123456789";
  EXPECT_EQ(UpdateCrc24(kCrc24Init, reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x21CF02u);
  // No bytes leave the state as it is, and the null pointer must not be read.
  EXPECT_EQ(UpdateCrc24(kCrc24Init, nullptr, 0), kCrc24Init);
}

TEST(Crc24, SameAsBotanAtEveryLengthAndSplit) {
  const Bytes data = Random(300);
  for (std::size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE(length);
    const std::uint32_t whole = UpdateCrc24(kCrc24Init, data.data(), length);
    ASSERT_EQ(whole, BotanCrc(data.data(), length));
    // The value returned by one call is the start value of the next, with no closing step between.
    // Splits at 0 and at length make one side empty.
    for (std::size_t split = 0; split <= length; ++split) {
      const std::uint32_t first = UpdateCrc24(kCrc24Init, data.data(), split);
      ASSERT_EQ(UpdateCrc24(first, data.data() + split, length - split), whole) << "split at " << split;
    }
  }
}

TEST(Crc24, SameAsBotanOnLargeInputsInRandomPieces) {
  // The second length is no multiple of eight: 13 bytes over leave a tail of 5 after the last full
  // step.
  for (std::size_t length : {std::size_t{1} << 20, (std::size_t{3} << 20) + 13}) {
    const Bytes data = Random(length);
    // One random byte sizes one piece, and the bytes are used again from the start when they run
    // out. The largest piece is 255 * 16 + 6 = 4086 bytes. A zero byte still gives i % 7, so the
    // loop moves on and ends.
    const Bytes pieces = Random(length / 1000);
    std::uint32_t crc = kCrc24Init;
    std::size_t at = 0;
    for (std::size_t i = 0; at < length; ++i) {
      // Pieces of 0 to 4 KiB, odd ones too, so that slices start anywhere.
      const std::size_t piece = std::min(length - at, std::size_t{pieces[i % pieces.size()]} * 16 + i % 7);
      crc = UpdateCrc24(crc, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(crc, BotanCrc(data.data(), length)) << length;
    // The same bytes in one call, so a fault in carrying the state over shows apart from one in
    // the sum itself.
    EXPECT_EQ(UpdateCrc24(kCrc24Init, data.data(), length), crc) << length;
  }
}

}  // namespace
