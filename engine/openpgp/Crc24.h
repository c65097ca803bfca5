// The CRC-24 of ASCII armor (RFC 4880, section 6.1), eight bytes at a time
// through eight tables (slicing), since armor of large messages passes
// every byte through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TarnwickEngine::OpenPgp {

inline constexpr std::uint32_t kCrc24Init = 0xB704CE;

// The CRC continued over more bytes: start with kCrc24Init; the value is the
// low 24 bits.
std::uint32_t UpdateCrc24(std::uint32_t crc, const std::uint8_t* data, std::size_t length) noexcept;

}  // namespace TarnwickEngine::OpenPgp
