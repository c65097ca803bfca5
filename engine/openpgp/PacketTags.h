// The OpenPGP packet tags (RFC 4880, section 4.3) the engine reads or writes.
#pragma once

#include <cstdint>

namespace TarnwickEngine::OpenPgp {

inline constexpr std::uint8_t kTagEncryptedSessionKey = 1;
inline constexpr std::uint8_t kTagSignature = 2;
inline constexpr std::uint8_t kTagSymmetricSessionKey = 3;
inline constexpr std::uint8_t kTagOnePassSignature = 4;
// RewriteSecretPackets offers bodies under this tag and kTagSecretSubkey for rewriting; packets
// with other tags are copied octet for octet.
inline constexpr std::uint8_t kTagSecretKey = 5;
inline constexpr std::uint8_t kTagPublicKey = 6;
inline constexpr std::uint8_t kTagSecretSubkey = 7;
inline constexpr std::uint8_t kTagCompressedData = 8;
inline constexpr std::uint8_t kTagSymmetricData = 9;
inline constexpr std::uint8_t kTagMarker = 10;
inline constexpr std::uint8_t kTagLiteralData = 11;
inline constexpr std::uint8_t kTagTrust = 12;
inline constexpr std::uint8_t kTagUserId = 13;
inline constexpr std::uint8_t kTagPublicSubkey = 14;
// This tag and the ones below exceed 15, so they need a new-format header, which has six tag bits;
// an old-format header has only four.
inline constexpr std::uint8_t kTagUserAttribute = 17;
inline constexpr std::uint8_t kTagIntegrityProtectedData = 18;
inline constexpr std::uint8_t kTagAeadData = 20;

}  // namespace TarnwickEngine::OpenPgp
