/*
 * Turns RNP's result for one signature into the flat record an event handler receives, and packs
 * that record, or a list of recipient key IDs, into an event. DescribeSignature first fills what
 * the signature itself tells, then looks for the signer's primary key in the keyring's FFI, and
 * only with that key goes on to the verdict and key fields. A failed RNP call in a helper gives an
 * empty or zero value, so a partly readable signature still yields a record.
 */
#include "engine/messages/SignatureEvents.h"

#include <rnp/rnp_err.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/openpgp/HashAlgorithms.h"
#include "engine/rnp/RnpOperations.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {
namespace {

constexpr std::size_t kKeyIDBytes = 8;

// The issuer's key ID: the signature's issuer subpacket, else the end of its
// issuer fingerprint (a v4 fingerprint ends with the key ID).
std::vector<std::uint8_t> IssuerKeyID(rnp_op_verify_signature_t signature) {
  rnp_signature_handle_t raw = nullptr;
  if (rnp_op_verify_signature_get_handle(signature, &raw) != RNP_SUCCESS || raw == nullptr) return {};
  const Signature handle(raw);
  char* text = nullptr;
  rnp_result_t result = rnp_signature_get_keyid(handle.get(), &text);
  std::string hex = Rnp::TakeString(result, text);
  if (hex.empty()) {
    result = rnp_signature_get_key_fprint(handle.get(), &text);
    hex = Rnp::TakeString(result, text);
    // Key IDs are the low 64 bits of a v4 fingerprint: of its 40 hex digits the first 24 go and
    // the last 16 stay.
    if (hex.size() > 2 * kKeyIDBytes) hex.erase(0, hex.size() - 2 * kKeyIDBytes);
  }
  try {
    std::vector<std::uint8_t> bytes = Rnp::HexBytes(hex);
    // Exactly eight bytes or none, so the copy in DescribeSignature writes eight bytes at most.
    return bytes.size() == kKeyIDBytes ? bytes : std::vector<std::uint8_t>{};
  } catch (...) {
    return {};
  }
}

// The OpenPGP number of the signature's hash (so that a weak one can be
// shown), or 0.
std::int32_t HashAlgorithm(rnp_op_verify_signature_t signature) {
  rnp_signature_handle_t raw = nullptr;
  if (rnp_op_verify_signature_get_handle(signature, &raw) != RNP_SUCCESS || raw == nullptr) return 0;
  const Signature handle(raw);
  char* text = nullptr;
  const rnp_result_t result = rnp_signature_get_hash_alg(handle.get(), &text);
  return OpenPgp::HashNumberOfRnpName(Rnp::TakeString(result, text));
}

// The primary key of the key that made the signature, if it is among the keys.
Rnp::Key SignerPrimary(rnp_op_verify_signature_t signature, rnp_ffi_t ffi) {
  rnp_key_handle_t raw = nullptr;
  if (rnp_op_verify_signature_get_key(signature, &raw) != RNP_SUCCESS || raw == nullptr) return nullptr;
  Rnp::Key key(raw);
  // A subkey may have signed; the events report its primary key, found in the same FFI by
  // fingerprint.
  if (Rnp::Flag(key.get(), rnp_key_is_primary)) return key;
  char* text = nullptr;
  const rnp_result_t result = rnp_key_get_primary_fprint(key.get(), &text);
  const std::string primary = Rnp::TakeString(result, text);
  return primary.empty() ? nullptr : Rnp::Locate(ffi, primary);
}

// The handle comes from the database that supplied the key, not from RNP; a key with no such
// source gives null.
SdkAbi::KeyObjRef HandleInSource(const OperationKeyring& keys, const std::string& fingerprint) {
  const std::shared_ptr<KeyDB> db = keys.SourceOf(fingerprint);
  if (db == nullptr) return nullptr;
  try {
    return db->KeyHandle(fingerprint);
  } catch (...) {
    return nullptr;  // the database is gone or no longer holds the key
  }
}

}  // namespace

SdkAbi::EventSignatureData DescribeSignature(rnp_op_verify_signature_t signature, const OperationKeyring& keys) {
  // Zeroed first: what is not set below, including on the early return, reaches the handler as 0
  // or null.
  SdkAbi::EventSignatureData data{};
  const std::vector<std::uint8_t> keyID = IssuerKeyID(signature);
  std::copy(keyID.begin(), keyID.end(), data.signingKeyID.bytes);

  const rnp_result_t status = rnp_op_verify_signature_get_status(signature);
  std::uint32_t created = 0;
  std::uint32_t expires = 0;
  if (rnp_op_verify_signature_get_times(signature, &created, &expires) == RNP_SUCCESS) data.creationTime = created;
  data.hashAlgorithm = HashAlgorithm(signature);

  // Set before the key lookup, so that it stands when there is no key.
  data.keyValidity = SdkAbi::kValidityUnknown;
  const Rnp::Key primary = SignerPrimary(signature, keys.Ffi());
  if (primary == nullptr) return data;
  data.signingKey = HandleInSource(keys, Rnp::Fingerprint(primary.get()));
  // Checked means the check reached a result, good or bad: an expired signature gives checked 1
  // and verified 0, while any other error leaves both 0.
  data.checked = status == RNP_SUCCESS || status == RNP_ERROR_SIGNATURE_INVALID || status == RNP_ERROR_SIGNATURE_EXPIRED;
  data.verified = status == RNP_SUCCESS;
  data.keyRevoked = Rnp::Flag(primary.get(), rnp_key_is_revoked);
  data.keyExpired = Rnp::Flag(primary.get(), rnp_key_is_expired);
  // Validity is judged on the primary key, even when a subkey signed.
  const bool valid = Rnp::Flag(primary.get(), rnp_key_is_valid);
  data.keyMeetsValidityThreshold = valid;
  data.keyValidity = valid ? SdkAbi::kValidityComplete : SdkAbi::kValidityInvalid;
  return data;
}

SdkAbi::Event RecipientsEvent(std::span<const std::array<std::uint8_t, 8>> keyIDs) noexcept {
  SdkAbi::Event event{};
  event.type = SdkAbi::kRecipientsEvent;
  SdkAbi::EventRecipientsData& data = event.data.recipientsData;
  // The count is of all recipients, though only the first IDs fit below; the clamp keeps 2^32
  // entries from wrapping to 0.
  data.count = static_cast<std::uint32_t>(std::min<std::size_t>(keyIDs.size(), UINT32_MAX));
  for (std::size_t at = 0; at < keyIDs.size() && at < SdkAbi::kRecipientsEventKeyIDs; ++at) {
    std::copy(keyIDs[at].begin(), keyIDs[at].end(), data.keyIDs[at]);
  }
  return event;
}

SdkAbi::Event SignatureEvent(const SdkAbi::EventSignatureData& data) noexcept {
  SdkAbi::Event event{};
  event.type = SdkAbi::kSignatureEvent;
  event.data.signatureData = data;
  return event;
}

}  // namespace TarnwickEngine::Messages
