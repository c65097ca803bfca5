// Reading an OpenPGP message packet by packet as it streams in (RFC 4880,
// section 4.2): packet headers of both formats, and packet bodies that may
// come in partial-length chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/openpgp/PacketHeaders.h"

namespace TarnwickEngine::Decryption {

// Reads on through the message: up to length bytes, fewer only at its end
// (or after a read error, which its owner keeps track of).
using ReadFunction = std::function<std::size_t(std::uint8_t* out, std::size_t length)>;

// Buffered forward reading of a message, for reads of any size.
class ByteSource {
 public:
  explicit ByteSource(ReadFunction read);
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Up to length bytes; fewer only at the end of the message.
  std::size_t Read(std::uint8_t* out, std::size_t length);
  bool ReadByte(std::uint8_t& value) { return Read(&value, 1) == 1; }
  // True when the message has no byte left (reads ahead to know).
  bool AtEnd();

 private:
  ReadFunction read_;
  std::vector<std::uint8_t> buffer_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
};

using OpenPgp::PacketHeader;

// The next packet's header; false at the end of the input or when the bytes
// there are not a packet header.
bool ReadPacketHeader(ByteSource& source, PacketHeader& header);

// The body of one packet, read across its partial-length chunks.
class PacketBody {
 public:
  PacketBody(ByteSource& source, const PacketHeader& header);

  // Up to length bytes of the body; fewer only at its end. A body that ends
  // before its lengths say, or whose chunk lengths are not lengths, is
  // malformed.
  std::size_t Read(std::uint8_t* out, std::size_t length);
  bool Malformed() const noexcept { return malformed_; }
  // True when it is malformed because a chunk's length could not be read
  // (rather than the body ending short).
  bool LengthUnreadable() const noexcept { return lengthUnreadable_; }
  // The bytes (the last ones read) are read again before the rest.
  void PutBack(std::span<const std::uint8_t> bytes) { again_.insert(again_.begin(), bytes.begin(), bytes.end()); }

 private:
  bool NextChunk();

  ByteSource& source_;
  std::vector<std::uint8_t> again_;
  std::uint64_t chunkLeft_;
  bool morePartsFollow_;
  bool toEndOfInput_;
  bool malformed_ = false;
  bool lengthUnreadable_ = false;
};

}  // namespace TarnwickEngine::Decryption
