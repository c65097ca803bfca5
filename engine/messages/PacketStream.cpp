/*
 * Turns a forward-only read callback into buffered bytes, and those into one packet's body with
 * the chunk lengths taken out. Headers and bodies draw on the same ByteSource, so a body has to be
 * read to its end before the next header is asked for. PacketBody counts down the octets left in
 * the current chunk and fetches the next length when they run out. Once a body turns out malformed
 * it stays so.
 */
#include "engine/messages/PacketStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace TarnwickEngine::Decryption {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

}  // namespace

ByteSource::ByteSource(ReadFunction read) : read_(std::move(read)), buffer_(kBufferSize) {}

std::size_t ByteSource::Read(std::uint8_t* out, std::size_t length) {
  std::size_t given = std::min(length, end_ - position_);
  if (given > 0) std::memcpy(out, buffer_.data() + position_, given);
  position_ += given;
  // Past this point the buffer is drained, so reading straight into the caller's memory cannot
  // skip buffered bytes.
  if (given == length) return given;
  // Large reads go straight to the caller; small ones refill the buffer.
  if (length - given >= buffer_.size()) return given + read_(out + given, length - given);
  end_ = read_(buffer_.data(), buffer_.size());
  position_ = std::min(length - given, end_);
  if (position_ > 0) std::memcpy(out + given, buffer_.data(), position_);
  return given + position_;
}

bool ByteSource::AtEnd() {
  // Refilling overwrites the buffer, so it waits until every buffered byte has been given out.
  if (position_ < end_) return false;
  position_ = 0;
  end_ = read_(buffer_.data(), buffer_.size());
  return end_ == 0;
}

bool ReadPacketHeader(ByteSource& source, PacketHeader& header) {
  auto read = [&source](std::uint8_t& octet) { return source.ReadByte(octet); };
  return OpenPgp::ReadPacketHeader(read, header);
}

PacketBody::PacketBody(ByteSource& source, const PacketHeader& header)
    : source_(source), chunkLeft_(header.length), morePartsFollow_(header.partial), toEndOfInput_(header.toEndOfInput) {}

bool PacketBody::NextChunk() {
  auto read = [this](std::uint8_t& octet) { return source_.ReadByte(octet); };
  std::uint8_t first = 0;
  if (!read(first) || !OpenPgp::ReadNewFormatLength(read, first, chunkLeft_, morePartsFollow_)) {
    malformed_ = true;
    lengthUnreadable_ = true;
    return false;
  }
  return true;
}

std::size_t PacketBody::Read(std::uint8_t* out, std::size_t length) {
  std::size_t given = std::min(length, again_.size());
  if (given > 0) {
    std::memcpy(out, again_.data(), given);
    again_.erase(again_.begin(), again_.begin() + static_cast<std::ptrdiff_t>(given));
  }
  // Such a body declares no length, so a short read is its end and not an error.
  if (toEndOfInput_) return given + source_.Read(out + given, length - given);
  while (given < length && !malformed_) {
    if (chunkLeft_ == 0) {
      if (!morePartsFollow_ || !NextChunk()) break;
      continue;
    }
    // With chunks of 512 and 100 octets, a read of 600 takes 512, then 88, and leaves 12 for the
    // next call.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, length - given));
    const std::size_t got = source_.Read(out + given, want);
    given += got;
    chunkLeft_ -= got;
    if (got < want) malformed_ = true;
  }
  return given;
}

}  // namespace TarnwickEngine::Decryption
