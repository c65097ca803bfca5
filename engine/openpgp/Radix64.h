// The base64 of ASCII armor (RFC 4880, section 6.3), through lookup tables.
// Its time depends on the bytes, which is fine for message data (already
// encrypted, or signed in the clear); armor of key material keeps Botan's
// constant-time codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace TarnwickEngine::OpenPgp {

// The characters that length bytes take, padding included.
constexpr std::size_t Radix64Length(std::size_t length) noexcept { return (length + 2) / 3 * 4; }

// Writes Radix64Length(length) characters to out, '=' padded.
void Radix64Encode(const std::uint8_t* data, std::size_t length, char* out) noexcept;

// The value of a character of the alphabet, -1 for any other ('=' too).
int Radix64Value(std::uint8_t c) noexcept;

// Decoding as the characters stream in, in runs of the alphabet between
// whatever the caller reads itself (line ends, blanks, padding).
class Radix64Decoder {
 public:
  // The most bytes Decode writes for length characters.
  static constexpr std::size_t MaxDecoded(std::size_t length) noexcept { return (length / 4 + 1) * 3; }

  // Decodes characters of the alphabet from the start of text until another
  // one, or none after padding; returns how many it used. The bytes of each
  // quantum they complete go to out (room for MaxDecoded(length)), *written
  // of them.
  std::size_t Decode(const std::uint8_t* text, std::size_t length, std::uint8_t* out, std::size_t* written) noexcept;
  // One '=' after the data; false for a third.
  bool Pad() noexcept;
  bool Padded() const noexcept { return padding_ > 0; }
  // The bytes of the last quantum (up to 2) to out, *written of them; false
  // when the data does not end in a whole quantum: a lone character, or
  // padding that does not fill it. The decoder is empty again after it.
  bool Finish(std::uint8_t* out, std::size_t* written) noexcept;

 private:
  std::uint32_t bits_ = 0;  // the quantum being gathered
  int count_ = 0;           // characters in it
  int padding_ = 0;
};

// A whole text: characters of the alphabet and at most two '=' after them.
// None for any other character, a lone character at the end, or padding
// that does not fill the last quantum.
std::optional<std::vector<std::uint8_t>> Radix64Decode(std::string_view text);

}  // namespace TarnwickEngine::OpenPgp
