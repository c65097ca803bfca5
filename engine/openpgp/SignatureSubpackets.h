// Signature types and signature subpacket types (RFC 4880, sections 5.2.1
// and 5.2.3.1) that the engine writes or reads.
#pragma once

#include <cstdint>

namespace TarnwickEngine::OpenPgp {

// SignatureHead writes this number as the octet after the version, and the head is hashed as well
// as sent, so a changed value alters the digest too.
inline constexpr std::uint8_t kSigBinaryDocument = 0x00;
inline constexpr std::uint8_t kSigTextDocument = 0x01;
inline constexpr std::uint8_t kSigPositiveCertification = 0x13;
inline constexpr std::uint8_t kSigSubkeyBinding = 0x18;

inline constexpr std::uint8_t kSubCreationTime = 2;
inline constexpr std::uint8_t kSubSignatureExpiration = 3;
// A period in seconds counted from the key's creation, not a point in time.
inline constexpr std::uint8_t kSubKeyExpiration = 9;
inline constexpr std::uint8_t kSubPreferredSymmetric = 11;
inline constexpr std::uint8_t kSubIssuer = 16;
inline constexpr std::uint8_t kSubPreferredHash = 21;
inline constexpr std::uint8_t kSubPreferredCompression = 22;
inline constexpr std::uint8_t kSubKeyServerPreferences = 23;
inline constexpr std::uint8_t kSubPreferredKeyServer = 24;
inline constexpr std::uint8_t kSubPrimaryUserID = 25;
inline constexpr std::uint8_t kSubKeyFlags = 27;
inline constexpr std::uint8_t kSubFeatures = 30;
// PutIssuerFingerprint puts a version octet 4 before the fingerprint, so a 20-octet v4 fingerprint
// makes 21 octets of data.
inline constexpr std::uint8_t kSubIssuerFingerprint = 33;

}  // namespace TarnwickEngine::OpenPgp
