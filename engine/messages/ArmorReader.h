// The packets inside an ASCII-armored message (RFC 4880, section 6.2),
// decoded as the armor streams in: text before the "BEGIN PGP MESSAGE"
// line, header lines up to a blank line (or the first line of base64),
// base64 lines, an optional CRC-24 line, and the end line. What follows the
// end line is passed over, as GnuPG passes it over, unless it holds another
// armored block: GnuPG reads that on as part of the same message and
// refuses the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/messages/PacketStream.h"
#include "engine/openpgp/Radix64.h"

namespace TarnwickEngine::Decryption {

class ArmorReader {
 public:
  explicit ArmorReader(ReadFunction read);
  ArmorReader(const ArmorReader&) = delete;
  ArmorReader& operator=(const ArmorReader&) = delete;
  ~ArmorReader();

  // Up to length decoded bytes; fewer only at the end of the armor or once
  // it turned out malformed (Failed()).
  std::size_t Read(std::uint8_t* out, std::size_t length);
  bool Failed() const noexcept { return state_ == State::Failed; }

  // Reads the rest of the input; true when the armor was whole, its
  // checksum (if any) held, and no other armored block follows.
  bool ReadToEnd();

 private:
  enum class State { Preamble, Headers, Body, Padding, Checksum, EndLine, Trailer, Failed };
  bool Fill();
  void Step(char c);
  void EndOfLine();
  void Finish();
  // Decodes the base64 characters at the start of text; how many there were.
  std::size_t Decode(const std::uint8_t* text, std::size_t length);
  void Flush();
  void Fail() noexcept { state_ = State::Failed; }

  ReadFunction read_;
  std::uint32_t crc_;
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> decoded_;  // its first decodedEnd_ bytes hold data
  std::size_t decodedAt_ = 0;
  std::size_t decodedEnd_ = 0;
  State state_ = State::Preamble;
  std::string line_;         // the start of the current line (marker lines, headers)
  bool lineStart_ = true;    // nothing but blanks on the current line yet
  OpenPgp::Radix64Decoder decoder_;
  std::string checksum_;     // the four characters after '='
  bool inputEnded_ = false;
};

}  // namespace TarnwickEngine::Decryption
