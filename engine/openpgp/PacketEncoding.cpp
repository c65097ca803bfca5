/*
 * Appends big-endian integers, MPIs and length-prefixed packets to a growing buffer, and reads
 * them back through a cursor. The writers build on each other: packets and subpackets get their
 * length from PutLength and their contents from PutBytes. The Reader methods check what remains
 * before they touch the data and leave the position where it was on failure, so a caller can try
 * another read from the same place.
 */
#include "engine/openpgp/PacketEncoding.h"

#include <stdexcept>

#include "engine/openpgp/PacketHeaders.h"

namespace TarnwickEngine::OpenPgp {

void PutU8(Bytes& out, uint8_t value) { out.push_back(value); }

void PutU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void PutU32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

void PutBytes(Bytes& out, std::span<const uint8_t> data) {
  out.insert(out.end(), data.begin(), data.end());
}

void PutMpi(Bytes& out, const Botan::BigInt& value) {
  const std::size_t bits = value.bits();
  // The bit count must fit its two-octet field; this is checked before anything is written, so out
  // is unchanged on a throw.
  if (bits > 0xFFFF) {
    throw std::length_error("MPI over 65535 bits");
  }
  PutU16(out, static_cast<uint16_t>(bits));
  // bytes() is the length without leading zero octets; encode straight into
  // the output so a secret value is never copied to unlocked memory.
  const std::size_t start = out.size();
  out.resize(start + value.bytes());
  value.binary_encode(out.data() + start, value.bytes());
}

namespace {

// The one-, two- and five-octet length forms shared by new-format packet
// headers and signature subpackets.
void PutLength(Bytes& out, std::size_t length) {
  if (length < 192) {
    PutU8(out, static_cast<uint8_t>(length));
  } else if (length < 8384) {
    // Length 1000 leaves 808, or 0x328: the octets are 3 + 192 = 195 and 40. The largest length
    // here, 8383, gives 223 and 255.
    const std::size_t rest = length - 192;
    PutU8(out, static_cast<uint8_t>((rest >> 8) + 192));
    PutU8(out, static_cast<uint8_t>(rest));
  } else if (length <= 0xFFFFFFFFu) {
    PutU8(out, 0xFF);
    PutU32(out, static_cast<uint32_t>(length));
  } else {
    throw std::length_error("OpenPGP length over 2^32 - 1 octets");
  }
}

}  // namespace

void PutPacketHeader(Bytes& out, uint8_t tag, std::size_t bodyLength) {
  PutU8(out, static_cast<uint8_t>(0xC0 | tag));
  PutLength(out, bodyLength);
}

void PutPacket(Bytes& out, uint8_t tag, std::span<const uint8_t> body) {
  PutPacketHeader(out, tag, body.size());
  PutBytes(out, body);
}

void PutSubpacket(Bytes& out, uint8_t type, std::span<const uint8_t> data) {
  PutLength(out, data.size() + 1);  // the length counts the type octet
  PutU8(out, type);
  PutBytes(out, data);
}

bool Reader::ReadU8(uint8_t& value) {
  if (Remaining() < 1) {
    return false;
  }
  value = data_[pos_++];
  return true;
}

bool Reader::ReadU16(uint16_t& value) {
  if (Remaining() < 2) {
    return false;
  }
  value = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return true;
}

bool Reader::ReadU32(uint32_t& value) {
  if (Remaining() < 4) {
    return false;
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    value = (value << 8) | data_[pos_ + i];
  }
  pos_ += 4;
  return true;
}

bool Reader::Skip(std::size_t count) {
  if (Remaining() < count) {
    return false;
  }
  pos_ += count;
  return true;
}

bool Reader::ReadMpi(Botan::BigInt& value) {
  const std::size_t start = pos_;
  uint16_t bits = 0;
  // A zero count is refused along with a short buffer; ReadU16 has already moved on by then, hence
  // the reset.
  if (!ReadU16(bits) || bits == 0) {
    pos_ = start;
    return false;
  }
  const std::size_t length = (static_cast<std::size_t>(bits) + 7) / 8;
  if (Remaining() < length) {
    pos_ = start;
    return false;
  }
  value.binary_decode(data_.data() + pos_, length);
  // Count 9 with octets 00 FF decodes to an 8-bit value and is refused. By now value is
  // overwritten, though the position goes back.
  if (value.bits() != bits) {
    pos_ = start;
    return false;
  }
  pos_ += length;
  return true;
}

bool ReadPacketHeader(Reader& reader, uint8_t& tag, std::size_t& bodyLength) {
  auto read = [&reader](uint8_t& octet) { return reader.ReadU8(octet); };
  OpenPgp::PacketHeader header;
  // The length is still 64-bit here; comparing it with what remains makes the narrowing below
  // lossless. On false, the reader stays past the octets already consumed.
  if (!OpenPgp::ReadPacketHeader(read, header) || header.partial || header.toEndOfInput ||
      header.length > reader.Remaining()) {
    return false;
  }
  tag = header.tag;
  bodyLength = static_cast<std::size_t>(header.length);
  return true;
}

}  // namespace TarnwickEngine::OpenPgp
