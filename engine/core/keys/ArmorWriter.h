// ASCII armor for exported key blocks (RFC 4880, section 6): the BEGIN line, a
// "Version" header when a version text is given, a blank line, the data in
// base64 lines of 64 characters, the CRC-24 checksum line and the END line.
// The block is built in secure memory: it may carry a secret key.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/keys/RnpSupport.h"

namespace TarnwickEngine {

enum class ArmorBlock { PublicKey, PrivateKey };

// The CRC-24 of RFC 4880, section 6.1.
std::uint32_t ArmorChecksum(const std::uint8_t* data, std::size_t length) noexcept;

// version: the banner for the "Version: " header; empty for none. Line breaks
// and other control characters in it become spaces, so it stays one header line.
Rnp::SecureBytes ArmorKeyBlock(ArmorBlock block, const std::string& version, const Rnp::SecureBytes& data);

}  // namespace TarnwickEngine
