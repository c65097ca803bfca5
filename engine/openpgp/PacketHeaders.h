// OpenPGP packet headers of both formats (RFC 4880, section 4.2), read octet
// by octet from whatever holds them: a buffer (the key builder's reader) or
// a message streaming in (bulk decryption). Header-only, so that each of
// those libraries reads headers the same way without depending on the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TarnwickEngine::OpenPgp {

struct PacketHeader {
  std::uint8_t tag = 0;
  // The length of the body, or of its first chunk when partial is set.
  std::uint64_t length = 0;
  bool partial = false;
  bool toEndOfInput = false;  // old format, indeterminate length
};

// ReadOctet: a callable bool(std::uint8_t&) giving the next octet, false at the end.

// A new-format body length (section 4.2.2) after its first octet; partial
// lengths (section 4.2.2.4) are reported as such.
template <class ReadOctet>
bool ReadNewFormatLength(ReadOctet& read, std::uint8_t first, std::uint64_t& length, bool& partial) {
  partial = false;
  if (first < 192) {
    length = first;
  } else if (first < 224) {
    std::uint8_t second = 0;
    if (!read(second)) return false;
    length = ((static_cast<std::uint64_t>(first) - 192) << 8) + second + 192;
  } else if (first < 255) {
    length = std::uint64_t{1} << (first & 0x1F);
    partial = true;
  } else {
    length = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t octet = 0;
      if (!read(octet)) return false;
      length = (length << 8) | octet;
    }
  }
  return true;
}

// The next packet's header; false at the end or when the octets there are
// not a packet header.
template <class ReadOctet>
bool ReadPacketHeader(ReadOctet& read, PacketHeader& header) {
  std::uint8_t first = 0;
  if (!read(first) || (first & 0x80) == 0) return false;
  header = PacketHeader{};
  if ((first & 0x40) != 0) {
    header.tag = first & 0x3F;
    std::uint8_t octet = 0;
    return read(octet) && ReadNewFormatLength(read, octet, header.length, header.partial);
  }
  header.tag = (first >> 2) & 0x0F;
  const int lengthType = first & 0x03;
  if (lengthType == 3) {
    header.toEndOfInput = true;
    return true;
  }
  for (int i = 0; i < (1 << lengthType); ++i) {
    std::uint8_t octet = 0;
    if (!read(octet)) return false;
    header.length = (header.length << 8) | octet;
  }
  return true;
}

}  // namespace TarnwickEngine::OpenPgp
