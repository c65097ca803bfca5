// The byte level of OpenPGP packets: big-endian integers, MPIs, packet and
// subpacket lengths, for writing and for reading back.
#pragma once

#include <botan/bigint.h>
#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine::OpenPgp {

// Everything the builders write goes into locked, wiped memory: a secret-key
// packet holds the secret exponent, and one buffer type keeps that simple.
using Bytes = Botan::secure_vector<uint8_t>;

void PutU8(Bytes& out, uint8_t value);
void PutU16(Bytes& out, uint16_t value);
void PutU32(Bytes& out, uint32_t value);
void PutBytes(Bytes& out, std::span<const uint8_t> data);

// Two-octet bit count, then the magnitude with no leading zero octet.
void PutMpi(Bytes& out, const Botan::BigInt& value);

// New-format packet header (0xC0 | tag) with a one-, two- or five-octet body
// length. Throws std::length_error past 2^32 - 1 octets.
void PutPacketHeader(Bytes& out, uint8_t tag, std::size_t bodyLength);
void PutPacket(Bytes& out, uint8_t tag, std::span<const uint8_t> body);

// One signature subpacket: length (covering the type octet), type, data.
void PutSubpacket(Bytes& out, uint8_t type, std::span<const uint8_t> data);

// Reads forward through a buffer it does not own; every read fails, leaving
// the position alone, once the bytes run out.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}

  bool ReadU8(uint8_t& value);
  bool ReadU16(uint16_t& value);
  bool ReadU32(uint32_t& value);
  bool Skip(std::size_t count);
  // An MPI whose bit count matches its value exactly (no leading zero bits,
  // no zero value).
  bool ReadMpi(Botan::BigInt& value);

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  std::span<const uint8_t> Span(std::size_t from, std::size_t to) const {
    return data_.subspan(from, to - from);
  }

 private:
  std::span<const uint8_t> data_;
  std::size_t pos_ = 0;
};

// Reads a packet header of either format. Old-format indeterminate lengths and
// new-format partial lengths are refused: key packets never use them. The body
// length is checked against what is left in the reader.
bool ReadPacketHeader(Reader& reader, uint8_t& tag, std::size_t& bodyLength);

}  // namespace TarnwickEngine::OpenPgp
