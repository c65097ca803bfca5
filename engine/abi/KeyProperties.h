// The numbers the key calls take: property numbers per SDK generation, the
// object kinds of PGPKeyIterNextKeyDBObj, the orders of PGPOrderKeySet, and the
// algorithm numbers of key generation, preferences and the algorithm property.
#pragma once

#include <cstdint>

namespace SdkAbi {

// Orders of PGPOrderKeySet, the same in both generations.
inline constexpr std::int32_t kOrderAsInKeyDB = 1;  // the order keys arrived in
inline constexpr std::int32_t kOrderByUserID = 2;   // primary user ID (bytes), then key ID
inline constexpr std::int32_t kOrderByKeyID = 3;

// Object kinds of PGPKeyIterNextKeyDBObj, which both generations export.
inline constexpr std::int32_t kObjectKindKey = 1;
inline constexpr std::int32_t kObjectKindSubKey = 2;
inline constexpr std::int32_t kObjectKindUserID = 4;

// Public-key algorithms (PGPOKeyGenParams, the algorithm properties) and
// ciphers (PGPOPreferredAlgorithms) by the numbers OpenPGP gives them;
// engine/openpgp checks that its format tables agree.
inline constexpr std::int32_t kAlgorithmRSA = 1;
inline constexpr std::int32_t kAlgorithmElGamal = 16;
inline constexpr std::int32_t kAlgorithmDSA = 17;
inline constexpr std::int32_t kAlgorithmECDH = 18;
inline constexpr std::int32_t kAlgorithmECDSA = 19;
inline constexpr std::int32_t kAlgorithmEdDSA = 22;
inline constexpr std::int32_t kAlgorithmSM2 = 99;
inline constexpr std::int32_t kCipherTripleDES = 2;
inline constexpr std::int32_t kCipherCAST5 = 3;

// The key-set generation: its key calls (PGPGetKey*), its user-ID call, and
// the subkey calls (PGPGetSubKey*) of both generations.
namespace KeySet {
inline constexpr std::int32_t kPropertyFingerprint = 1;
inline constexpr std::int32_t kPropertyAlgorithm = 20;
inline constexpr std::int32_t kPropertyCreation = 40;
inline constexpr std::int32_t kPropertyExpiration = 41;
inline constexpr std::int32_t kPropertyIsSecret = 60;
inline constexpr std::int32_t kPropertyIsRevoked = 62;
inline constexpr std::int32_t kPropertyIsDisabled = 63;
inline constexpr std::int32_t kPropertyIsExpired = 65;
inline constexpr std::int32_t kUserIDPropertyName = 80;
}  // namespace KeySet

// The key-database generation's object calls (PGPGetKeyDBObj*): a number
// each for keys, subkeys and user IDs. Keys also answer the key-set
// generation's fingerprint number.
namespace KeyDB {
inline constexpr std::int32_t kKeyPropertyIsSecret = 100;
inline constexpr std::int32_t kKeyPropertyIsRevoked = 102;
inline constexpr std::int32_t kKeyPropertyIsDisabled = 103;
inline constexpr std::int32_t kKeyPropertyIsExpired = 105;
inline constexpr std::int32_t kKeyPropertyAlgorithm = 200;
inline constexpr std::int32_t kKeyPropertyCreation = 300;
inline constexpr std::int32_t kKeyPropertyExpiration = 301;
inline constexpr std::int32_t kKeyPropertyFingerprint = 401;
inline constexpr std::int32_t kKeyPropertyKeyID = 402;  // a KeyID record
inline constexpr std::int32_t kSubKeyPropertyIsRevoked = 501;
inline constexpr std::int32_t kSubKeyPropertyIsExpired = 503;
inline constexpr std::int32_t kSubKeyPropertyAlgorithm = 600;
inline constexpr std::int32_t kSubKeyPropertyCreation = 700;
inline constexpr std::int32_t kSubKeyPropertyExpiration = 701;
inline constexpr std::int32_t kSubKeyPropertyKeyID = 801;  // a KeyID record
inline constexpr std::int32_t kUserIDPropertyName = 1200;
}  // namespace KeyDB

}  // namespace SdkAbi
