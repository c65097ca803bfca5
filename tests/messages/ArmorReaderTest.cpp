// Armor read as it streams in: the forms writers use, what may follow the
// end line, and armor that is damaged or cut short.
#include <gtest/gtest.h>

#include <botan/base64.h>
#include <botan/hash.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/messages/ArmorReader.h"
#include "tests/messages/Packets.h"

namespace {

using namespace TarnwickEngine::Decryption;
using DecryptTest::Bytes;

// The verdict and the output of one pass through ArmorReader. The bytes are those handed out
// before the verdict was known, so after a failure they may be a part of the message or damaged;
// judge by whole first.
struct Read {
  bool whole = false;
  Bytes bytes;
};

// The armor's text comes in pieces of at most inputPiece bytes.
Read Dearmor(const std::string& text, std::size_t readSize, std::size_t inputPiece = SIZE_MAX) {
  // Shared with the callback by reference: the position in text up to which input has been given
  // out.
  std::size_t at = 0;
  ArmorReader armor([&](std::uint8_t* out, std::size_t length) {
    // Three limits at once: the reader's room, the piece size and what is left. Ten characters in
    // pieces of 3 arrive as 3, 3, 3, 1 and then 0, which tells the reader that the input has
    // ended. The default SIZE_MAX drops out of the minimum.
    const std::size_t given = std::min({length, inputPiece, text.size() - at});
    if (given > 0) std::memcpy(out, text.data() + at, given);
    at += given;
    return given;
  });
  Read read;
  Bytes piece(readSize);
  // A result of 0 ends the loop for a finished message and for a failed one alike, so the verdict
  // has to be asked for afterwards.
  for (std::size_t got = 0; (got = armor.Read(piece.data(), piece.size())) > 0;) {
    read.bytes.insert(read.bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  read.whole = !armor.Failed() && armor.ReadToEnd();
  return read;
}

// Base64 of the bytes in lines of 64, and the checksum line.
std::string Body(const Bytes& bytes, const std::string& eol = "\n") {
  // Each full line holds 48 bytes, and no bytes give no line at all. Callers append the result of
  // Checksum themselves, which lets them leave it out or choose its line ending.
  const std::string base64 = Botan::base64_encode(bytes.data(), bytes.size());
  std::string text;
  for (std::size_t at = 0; at < base64.size(); at += 64) text += base64.substr(at, 64) + eol;
  return text;
}

std::string Checksum(const Bytes& bytes) {
  auto crc = Botan::HashFunction::create_or_throw("CRC24");
  crc->update(bytes.data(), bytes.size());
  const auto value = crc->final();
  // The CRC has three bytes, so this is "=" and four characters without padding. No line break is
  // added.
  return "=" + Botan::base64_encode(value.data(), value.size());
}

// Both marker lines bring their own line break, so one more "\n" after kBegin is the blank line
// that ends the headers.
constexpr const char* kBegin = "-----BEGIN PGP MESSAGE-----\n";
constexpr const char* kEnd = "-----END PGP MESSAGE-----\n";

TEST(ArmorReader, TheFormsWritersUseAreRead) {
  // One byte ends in "==", two in "=", three need no padding, and with none the body is empty.
  // 100000 bytes take more than one read of 4096.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{100000}}) {
    const Bytes data = DecryptTest::Pattern(size, 5);
    const std::string body = Body(data);
    const std::string crc = Checksum(data) + "\n";
    struct Case {
      const char* name;
      std::string text;
    };
    const Case cases[] = {
        {"headers, checksum", std::string(kBegin) + "Version: X 1.0\nComment: a test\n\n" + body + crc + kEnd},
        {"no headers, no checksum", std::string(kBegin) + "\n" + body + kEnd},
        {"CR LF and blanks at line ends",
         "-----BEGIN PGP MESSAGE----- \r\n\r\n" + Body(data, " \r\n") + Checksum(data) + "\r\n" +
             "-----END PGP MESSAGE-----\r\n"},
        {"no blank line after the headers", std::string(kBegin) + body + crc + kEnd},
        {"text before it", "Some mail text.\n> quoted\n" + std::string(kBegin) + "\n" + body + crc + kEnd},
        {"text after it", std::string(kBegin) + "\n" + body + crc + kEnd + "-- \nsignature of the mail\n"},
        {"no line break at the end", std::string(kBegin) + "\n" + body + crc + "-----END PGP MESSAGE-----"},
    };
    for (const Case& test : cases) {
      // A base64 quantum decodes to up to three bytes, so with reads of 1 the rest must be kept
      // for the next calls.
      for (std::size_t readSize : {std::size_t{1}, std::size_t{4096}}) {
        SCOPED_TRACE(testing::Message() << test.name << ", " << size << " bytes, reads of " << readSize);
        const Read read = Dearmor(test.text, readSize);
        EXPECT_TRUE(read.whole);
        EXPECT_EQ(read.bytes, data);
      }
    }
  }
}

TEST(ArmorReader, DamagedArmorAndASecondBlockAreRefused) {
  const Bytes data = DecryptTest::Pattern(1000, 6);
  const std::string body = Body(data);
  const std::string crc = Checksum(data) + "\n";
  const std::string armor = std::string(kBegin) + "\n" + body + crc + kEnd;
  std::string badCrc = armor;
  // A body line cannot start with "=", so the match is the checksum line, and 2 further on is its
  // first character. Flipping the lowest bit makes, for example, a "B" into a "C".
  badCrc[badCrc.find("\n=") + 2] ^= 0x01;
  std::string badCharacter = armor;
  // The offset 0 after kBegin is the blank line, so 10 is the tenth character of the first body
  // line.
  badCharacter[std::string(kBegin).size() + 10] = '*';
  struct Case {
    const char* name;
    std::string text;
  };
  // Plain text after the end line is accepted in the test above, but a further BEGIN line is not.
  // In "AAAAA" the fifth character carries six bits, too few for a byte.
  const Case cases[] = {
      {"no armor at all", "just text\n"},
      {"cut in the middle", armor.substr(0, armor.size() / 2)},
      {"no end line", std::string(kBegin) + "\n" + body + crc},
      {"checksum changed", badCrc},
      {"a character outside base64", badCharacter},
      {"another end line", std::string(kBegin) + "\n" + body + crc + "-----END PGP SIGNATURE-----\n"},
      {"a second armored message", armor + armor},
      {"a key block after it", armor + "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n" + body + kEnd},
      {"a lone sextet at the end", std::string(kBegin) + "\nAAAAA\n" + kEnd},
  };
  for (const Case& test : cases) {
    EXPECT_FALSE(Dearmor(test.text, 4096).whole) << test.name;
  }
}

// The text split at every place a quantum, a line, the checksum or a
// marker line can be cut: the same bytes and verdict however it comes in.
TEST(ArmorReader, InputInPiecesOfEverySize) {
  // 47 and 48 bytes both fill one line of 64 characters, the first with padding; 49 bytes spill a
  // quantum onto a second line.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{47}, std::size_t{48},
                           std::size_t{49}, std::size_t{1000}}) {
    const Bytes data = DecryptTest::Pattern(size, 8);
    const std::string armor = std::string(kBegin) + "Version: X\n\n" + Body(data, " \r\n") + Checksum(data) + "\n" + kEnd;
    std::string badCrc = armor;
    badCrc[badCrc.find("\n=") + 2] ^= 0x01;
    // A full body line has 67 characters with its blank, CR and LF, so the largest pieces span
    // more than two of them.
    for (std::size_t piece = 1; piece <= 140; ++piece) {
      SCOPED_TRACE(testing::Message() << size << " bytes, pieces of " << piece);
      const Read read = Dearmor(armor, 4096, piece);
      EXPECT_TRUE(read.whole);
      EXPECT_EQ(read.bytes, data);
      EXPECT_FALSE(Dearmor(badCrc, 4096, piece).whole);
    }
  }
}

}  // namespace
