// Armor's base64 against Botan's: every length around the quantum and line
// steps, large random inputs, decoding continued across every split point,
// and text that is refused.
#include <gtest/gtest.h>

#include <botan/base64.h>
#include <botan/system_rng.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/openpgp/Radix64.h"

namespace {

using namespace TarnwickEngine::OpenPgp;
using Bytes = std::vector<std::uint8_t>;

Bytes Random(std::size_t length) {
  Bytes bytes(length);
  Botan::system_rng().randomize(bytes.data(), bytes.size());
  return bytes;
}

// The buffer is sized by Radix64Length before encoding, so a wrong length shows up in the
// comparison with Botan as cut text or leftover NUL characters.
std::string Encoded(const std::uint8_t* data, std::size_t length) {
  std::string text(Radix64Length(length), '\0');
  Radix64Encode(data, length, text.data());
  return text;
}

Bytes BotanDecoded(const std::string& text) {
  const auto bytes = Botan::base64_decode(text);
  return {bytes.begin(), bytes.end()};
}

// The text decoded in two pieces, split at split, the way the armor reader
// feeds a decoder: runs of the alphabet, padding read by the caller.
std::optional<Bytes> DecodedInPieces(std::string_view text, std::size_t split) {
  Radix64Decoder decoder;
  Bytes out;
  // One decoder serves both pieces, so a quantum cut by the split has to be carried over inside
  // it. A split at 0 or at the end gives an empty piece, for which the inner loop does not run.
  for (const std::string_view piece : {text.substr(0, split), text.substr(split)}) {
    const auto* chars = reinterpret_cast<const std::uint8_t*>(piece.data());
    std::size_t used = 0;
    while (used < piece.size()) {
      // MaxDecoded bounds what the rest of the piece can yield; only the bytes reported as written
      // are kept.
      Bytes room(Radix64Decoder::MaxDecoded(piece.size() - used));
      std::size_t written = 0;
      const std::size_t run = decoder.Decode(chars + used, piece.size() - used, room.data(), &written);
      out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
      used += run;
      // An empty run means the decoder stands at a character outside the alphabet. Only an '='
      // that Pad accepts at this point may be passed over, so each turn either advances or refuses
      // the text.
      if (run == 0) {
        if (chars[used] != '=' || !decoder.Pad()) return std::nullopt;
        ++used;
      }
    }
  }
  // A last quantum of three characters carries 18 bits, which is two whole bytes, so two are
  // enough here.
  std::uint8_t last[2] = {};
  std::size_t written = 0;
  if (!decoder.Finish(last, &written)) return std::nullopt;
  out.insert(out.end(), last, last + written);
  return out;
}

TEST(Radix64, EncodesAsBotanAtEveryLength) {
  const Bytes data = Random(300);
  for (std::size_t length = 0; length <= data.size(); ++length) {
    ASSERT_EQ(Encoded(data.data(), length), Botan::base64_encode(data.data(), length)) << length;
  }
  // 1048576 leaves remainder 1 when divided by 3, so the three lengths end in two '=', one '=' and
  // none.
  for (std::size_t length : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1, (std::size_t{1} << 20) + 2}) {
    const Bytes large = Random(length);
    EXPECT_EQ(Encoded(large.data(), length), Botan::base64_encode(large.data(), length)) << length;
  }
}

TEST(Radix64, DecodesBotansTextAtEveryLengthAndSplit) {
  const Bytes data = Random(300);
  for (std::size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes expected(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string text = Botan::base64_encode(data.data(), length);
    ASSERT_EQ(Radix64Decode(text), expected);
    // The bound is inclusive and the padding counts as text, so splits before, between and after
    // the '=' are covered too.
    for (std::size_t split = 0; split <= text.size(); ++split) {
      ASSERT_EQ(DecodedInPieces(text, split), expected) << "split at " << split;
    }
  }
  const Bytes large = Random((std::size_t{1} << 20) + 2);
  const std::string text = Botan::base64_encode(large.data(), large.size());
  EXPECT_EQ(Radix64Decode(text), large);
  // The text has 1398104 characters, so the split falls at 699053, one character into a quantum,
  // and the second piece starts out of step.
  EXPECT_EQ(DecodedInPieces(text, text.size() / 2 + 1), large);
}

TEST(Radix64, EveryCharacterOfTheAlphabetAtEveryPlaceOfAQuantum) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // A full quantum has no spare bits, so each of the 64 characters is valid at all four places and
  // Botan can be asked about every one.
  for (char c : alphabet) {
    for (std::size_t at = 0; at < 4; ++at) {
      std::string text = "AAAA";
      text[at] = c;
      ASSERT_EQ(Radix64Decode(text), BotanDecoded(text)) << text;
    }
  }
}

TEST(Radix64, BadCharactersPaddingAndLengthsAreRefused) {
  // Every byte outside the alphabet, at every place of a quantum.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // '=' is left out because whether it is refused depends on where it stands; the table below
    // covers it.
    if (Radix64Value(static_cast<std::uint8_t>(byte)) >= 0 || c == '=') continue;
    for (std::size_t at = 0; at < 8; ++at) {
      std::string text = "AAAAAAAA";
      text[at] = c;
      ASSERT_EQ(Radix64Decode(text), std::nullopt) << "byte " << byte << " at " << at;
      // Splitting at the bad character makes it the first one of the second piece.
      ASSERT_EQ(DecodedInPieces(text, at), std::nullopt) << "byte " << byte << " at " << at;
    }
  }
  struct Case {
    const char* name;
    const char* text;
  };
  const Case refused[] = {
      {"a lone character", "A"},
      {"a lone character after a quantum", "AAAAB"},
      {"padding alone", "=="},
      {"padding after a whole quantum", "AAAA="},
      {"one '=' after two characters", "AA="},
      {"two '=' after three characters", "AAA=="},
      {"three '='", "A==="},
      {"data after padding", "AA==AAAA"},
      {"a character between the '='", "AA=A="},
      {"a line end", "AAAA\nAAAA"},
      {"a blank", "AAAA AAAA"},
  };
  for (const Case& test : refused) {
    EXPECT_EQ(Radix64Decode(test.text), std::nullopt) << test.name;
    const std::string_view text = test.text;
    // The verdict must not depend on where the text is cut, so each refused case is tried at every
    // split.
    for (std::size_t split = 0; split <= text.size(); ++split) {
      EXPECT_EQ(DecodedInPieces(text, split), std::nullopt) << test.name << ", split at " << split;
    }
  }
  // The last quantum may go without its padding, as armor writers leave it.
  const Case taken[] = {{"two characters", "AAAAQQ"}, {"three characters", "AAAAQUE"}};
  // Two characters carry 12 bits, one byte and four spare bits: QQ gives 0x41. Three carry 18, two
  // bytes and two spare bits: QUE gives 0x41 0x41.
  for (const Case& test : taken) {
    EXPECT_EQ(Radix64Decode(test.text), BotanDecoded(test.text)) << test.name;
  }
}

}  // namespace
