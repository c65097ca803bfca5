// The public-key algorithms of OpenPGP (RFC 4880 section 9.1, RFC 6637), by
// number, as key, signature and session-key packets carry them.
#pragma once

#include <cstdint>

#include "engine/abi/KeyProperties.h"

namespace TarnwickEngine::OpenPgp {

inline constexpr std::uint8_t kPublicKeyRsa = 1;
inline constexpr std::uint8_t kPublicKeyRsaEncryptOnly = 2;
inline constexpr std::uint8_t kPublicKeyRsaSignOnly = 3;
inline constexpr std::uint8_t kPublicKeyElGamal = 16;
inline constexpr std::uint8_t kPublicKeyDsa = 17;
inline constexpr std::uint8_t kPublicKeyEcdh = 18;
inline constexpr std::uint8_t kPublicKeyEcdsa = 19;
inline constexpr std::uint8_t kPublicKeyElGamalEncryptOrSign = 20;  // read, never made
inline constexpr std::uint8_t kPublicKeyEdDsa = 22;
inline constexpr std::uint8_t kPublicKeySm2 = 99;  // RNP's own number; read, never made

// The SDK's calls carry the format's numbers unchanged.
static_assert(SdkAbi::kAlgorithmRSA == kPublicKeyRsa && SdkAbi::kAlgorithmElGamal == kPublicKeyElGamal &&
              SdkAbi::kAlgorithmDSA == kPublicKeyDsa && SdkAbi::kAlgorithmECDH == kPublicKeyEcdh &&
              SdkAbi::kAlgorithmECDSA == kPublicKeyEcdsa && SdkAbi::kAlgorithmEdDSA == kPublicKeyEdDsa);

}  // namespace TarnwickEngine::OpenPgp
