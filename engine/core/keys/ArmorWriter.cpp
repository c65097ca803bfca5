/*
 * Builds the armored text front to back in one secure buffer, with the checksum taken over the raw
 * data, not over its base64 form.
 */
#include "engine/core/keys/ArmorWriter.h"

#include <botan/base64.h>

#include <algorithm>

namespace TarnwickEngine {
namespace {

constexpr std::size_t kLineLength = 64;
constexpr std::uint32_t kCrc24Init = 0xB704CE;
constexpr std::uint32_t kCrc24Polynomial = 0x1864CFB;

void Append(Rnp::SecureBytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

void Append(Rnp::SecureBytes& out, const char* text, std::size_t length) { out.insert(out.end(), text, text + length); }

std::string OneLine(const std::string& text) {
  std::string line = text;
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
  // would turn into spaces.
  std::replace_if(
      line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
  return line;
}

}  // namespace

std::uint32_t ArmorChecksum(const std::uint8_t* data, std::size_t length) noexcept {
  std::uint32_t crc = kCrc24Init;
  for (std::size_t index = 0; index < length; ++index) {
    crc ^= static_cast<std::uint32_t>(data[index]) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      // Bit 24 is the bit just shifted out; the polynomial has it set too, so the XOR also clears
      // it. Empty data yields the initial value.
      if ((crc & 0x1000000) != 0) crc ^= kCrc24Polynomial;
    }
  }
  return crc & 0xFFFFFF;
}

Rnp::SecureBytes ArmorKeyBlock(ArmorBlock block, const std::string& version, const Rnp::SecureBytes& data) {
  const std::string kind = block == ArmorBlock::PrivateKey ? "PGP PRIVATE KEY BLOCK" : "PGP PUBLIC KEY BLOCK";

  Botan::secure_vector<char> encoded(Botan::base64_encode_max_output(data.size()));
  std::size_t consumed = 0;
  const std::size_t written = Botan::base64_encode(encoded.data(), data.data(), data.size(), consumed, true);

  Rnp::SecureBytes out;
  // The fixed text, line ends included, needs at most 50 bytes beyond the counted parts, so 64
  // suffices and the buffer does not regrow.
  out.reserve(written + written / kLineLength + kind.size() * 2 + version.size() + 64);
  Append(out, "-----BEGIN " + kind + "-----\n");
  if (!version.empty()) Append(out, "Version: " + OneLine(version) + "\n");
  Append(out, "\n");
  // The last line may be short: 100 characters give lines of 64 and 36.
  for (std::size_t at = 0; at < written; at += kLineLength) {
    Append(out, encoded.data() + at, std::min(kLineLength, written - at));
    Append(out, "\n");
  }
  const std::uint32_t crc = ArmorChecksum(data.data(), data.size());
  const std::uint8_t crcBytes[3] = {static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 8),
                                    static_cast<std::uint8_t>(crc)};
  // Three bytes encode to exactly four characters, without padding.
  Append(out, "=" + Botan::base64_encode(crcBytes, sizeof(crcBytes)) + "\n");
  Append(out, "-----END " + kind + "-----\n");
  return out;
}

}  // namespace TarnwickEngine
