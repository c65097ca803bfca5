/*
 * Splits OpenPGP input into packets without holding a whole one in memory. ReadPacketHeader reads
 * the tag and first length from a ByteSource, and a PacketBody made from that header then gives
 * the body, going on through partial lengths by itself. Both take bytes from the same ByteSource,
 * so a body has to be read to its end before the next header is.
 */
#include "engine/decrypt/PacketStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace TarnwickEngine::Decryption {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

// A new-format body length (section 4.2.2) after its first octet.
bool ReadNewLength(ByteSource& source, std::uint8_t first, std::uint64_t& length, bool& partial) {
  partial = false;
  if (first < 192) {
    length = first;
  } else if (first < 224) {
    std::uint8_t second = 0;
    if (!source.ReadByte(second)) return false;
    // First octets 192 to 223 take a second one: 200 then 10 gives 8 * 256 + 10 + 192 = 2250.
    length = ((static_cast<std::uint64_t>(first) - 192) << 8) + second + 192;
  } else if (first < 255) {
    // The low five bits are a power of two: 236 gives 12, a part of 4096 bytes.
    length = std::uint64_t{1} << (first & 0x1F);
    partial = true;
  } else {
    std::uint8_t octets[4] = {};
    if (source.Read(octets, 4) != 4) return false;
    length = (std::uint64_t{octets[0]} << 24) | (std::uint64_t{octets[1]} << 16) | (std::uint64_t{octets[2]} << 8) |
             octets[3];
  }
  return true;
}

}  // namespace

ByteSource::ByteSource(ReadFunction read) : read_(std::move(read)), buffer_(kBufferSize) {}

std::size_t ByteSource::Read(std::uint8_t* out, std::size_t length) {
  std::size_t given = std::min(length, end_ - position_);
  if (given > 0) std::memcpy(out, buffer_.data() + position_, given);
  position_ += given;
  if (given == length) return given;
  // Large reads go straight to the caller; small ones refill the buffer.
  if (length - given >= buffer_.size()) return given + read_(out + given, length - given);
  end_ = read_(buffer_.data(), buffer_.size());
  // With 10 bytes left and 100 asked, the refill gives the other 90 and position_ starts at 90.
  position_ = std::min(length - given, end_);
  if (position_ > 0) std::memcpy(out + given, buffer_.data(), position_);
  return given + position_;
}

bool ReadPacketHeader(ByteSource& source, PacketHeader& header) {
  std::uint8_t first = 0;
  // False means the end of the input as well as a first octet without its top bit.
  if (!source.ReadByte(first) || (first & 0x80) == 0) return false;
  header = PacketHeader{};
  if ((first & 0x40) != 0) {
    header.tag = first & 0x3F;
    std::uint8_t octet = 0;
    return source.ReadByte(octet) && ReadNewLength(source, octet, header.length, header.partial);
  }
  header.tag = (first >> 2) & 0x0F;
  const int lengthType = first & 0x03;
  if (lengthType == 3) {
    header.toEndOfInput = true;
    return true;
  }
  // 0x85 has length type 1, so two octets follow, and 0x01 0x0C is 268.
  const std::size_t octetCount = std::size_t{1} << lengthType;
  std::uint8_t octets[4] = {};
  if (source.Read(octets, octetCount) != octetCount) return false;
  for (std::size_t i = 0; i < octetCount; ++i) header.length = (header.length << 8) | octets[i];
  return true;
}

PacketBody::PacketBody(ByteSource& source, const PacketHeader& header)
    : source_(source), chunkLeft_(header.length), morePartsFollow_(header.partial), toEndOfInput_(header.toEndOfInput) {}

bool PacketBody::NextChunk() {
  std::uint8_t first = 0;
  if (!source_.ReadByte(first) || !ReadNewLength(source_, first, chunkLeft_, morePartsFollow_)) {
    malformed_ = true;
    return false;
  }
  return true;
}

std::size_t PacketBody::Read(std::uint8_t* out, std::size_t length) {
  if (toEndOfInput_) return source_.Read(out, length);
  std::size_t given = 0;
  while (given < length && !malformed_) {
    if (chunkLeft_ == 0) {
      if (!morePartsFollow_ || !NextChunk()) break;
      // The new part may be empty, as a last part of length 0 is, so its length is tested again.
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, length - given));
    const std::size_t got = source_.Read(out + given, want);
    given += got;
    chunkLeft_ -= got;
    // The input ended inside a part; the flag tells this from the normal end, and later reads give
    // 0.
    if (got < want) malformed_ = true;
  }
  return given;
}

}  // namespace TarnwickEngine::Decryption
