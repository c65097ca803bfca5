// What a decode tells its event handler about each signature it found
// (SdkAbi::kSignatureEvent, SdkAbi::EventSignatureData):
//
//   signingKeyID   the issuer key ID from the signature (bytes 0-7), the rest 0
//   signingKey     the signer's primary key in the database of the key set or
//                  database given, valid as long as that database is; null
//                  when the signer's key is not among the keys given
//   checked        1 when the signer's key was there to check the signature
//   verified       1 only when the signature is valid for the data
//   keyRevoked, keyExpired     of the signer's primary key
//   keyDisabled    0: the engine keeps no such flag
//   keyValidity    the key's own validity (self-signatures, revocation,
//                  expiry; the engine keeps no web of trust): complete,
//                  invalid, or unknown when there is no key
//   keyMeetsValidityThreshold  1 when the key is valid
//   creationTime   the signature's creation time
//   hashAlgorithm  the OpenPGP number of the signature's hash (2 for SHA-1)
#pragma once

#include <rnp/rnp.h>

#include <array>
#include <cstdint>
#include <span>

#include "engine/abi/SdkAbi.h"
#include "engine/messages/OperationKeyring.h"

namespace TarnwickEngine::Messages {

SdkAbi::EventSignatureData DescribeSignature(rnp_op_verify_signature_t signature, const OperationKeyring& keys);

// The event record handed to the handler for one signature.
SdkAbi::Event SignatureEvent(const SdkAbi::EventSignatureData& data) noexcept;

// The event told before a decode fails for want of a secret key
// (SdkAbi::kRecipientsEvent): the recipients' count and the first key IDs.
SdkAbi::Event RecipientsEvent(std::span<const std::array<std::uint8_t, 8>> keyIDs) noexcept;

}  // namespace TarnwickEngine::Messages
