// The packets of binary OpenPGP data, as tests take them apart to make
// damaged copies, read with the format's own header reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/openpgp/PacketHeaders.h"

namespace TestSupport {

// Calls visit(tag, bodyStart, bodyLength) for each packet; returns where the
// packets stopped (the size of the data when they fill it).
template <class Visit>
std::size_t ForEachPacket(const std::string& binary, Visit visit) {
  std::size_t at = 0;
  auto read = [&binary, &at](std::uint8_t& octet) {
    if (at >= binary.size()) return false;
    octet = static_cast<std::uint8_t>(binary[at++]);
    return true;
  };
  TarnwickEngine::OpenPgp::PacketHeader header;
  while (TarnwickEngine::OpenPgp::ReadPacketHeader(read, header)) {
    const std::size_t length = static_cast<std::size_t>(header.length);
    if (binary.size() - at < length) break;
    visit(header.tag, at, length);
    at += length;
  }
  return at;
}

}  // namespace TestSupport
