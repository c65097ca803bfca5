// RNP as the key code uses it: owning handles for everything RNP hands out, its
// strings taken into std::string and released at once, and results turned into
// engine errors. Exports go straight into secure memory, since a secret key
// without protection is key material in the clear.
#pragma once

#include <botan/secmem.h>
#include <rnp/rnp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/SdkAbi.h"

namespace TarnwickEngine::Rnp {

struct KeyDeleter {
  void operator()(rnp_key_handle_t key) const noexcept { rnp_key_handle_destroy(key); }
};
struct UserIDDeleter {
  void operator()(rnp_uid_handle_t uid) const noexcept { rnp_uid_handle_destroy(uid); }
};
struct InputDeleter {
  void operator()(rnp_input_t input) const noexcept { rnp_input_destroy(input); }
};
struct OutputDeleter {
  void operator()(rnp_output_t output) const noexcept { rnp_output_destroy(output); }
};
struct SignatureDeleter {
  void operator()(rnp_signature_handle_t signature) const noexcept { rnp_signature_handle_destroy(signature); }
};
using Key = std::unique_ptr<rnp_key_handle_st, KeyDeleter>;
using Signature = std::unique_ptr<rnp_signature_handle_st, SignatureDeleter>;
using UserID = std::unique_ptr<rnp_uid_handle_st, UserIDDeleter>;
using Input = std::unique_ptr<rnp_input_st, InputDeleter>;
using Output = std::unique_ptr<rnp_output_st, OutputDeleter>;

using SecureBytes = Botan::secure_vector<std::uint8_t>;

// Throws EngineError(code) unless result is RNP_SUCCESS.
void Require(rnp_result_t result, SdkAbi::SdkError code = kPGPError_InternalError);

// A new RNP store ("GPG" formats) under the engine's one verification rule:
// SHA-1 signatures are accepted, over keys and over data, as GnuPG 2.2 accepts
// them (keys of the DSA/ElGamal era carry SHA-1 self-signatures, and GnuPG
// signs with SHA-1 for a DSA-1024 key); RNP would mark them invalid. The hash
// is reported with each signature found, so a weak one can be shown. MD5
// stays refused. The caller owns the result.
rnp_ffi_t NewFfi();

// RNP's log of the ffi goes nowhere, unless TARNWICK_DEBUG=1 is in the
// environment: a library prints nothing on its host's standard error.
void QuietLog(rnp_ffi_t ffi) noexcept;

// The string RNP returned (empty when the call failed), released.
std::string TakeString(rnp_result_t result, char* text);

// The key with that fingerprint, or null.
Key Locate(rnp_ffi_t ffi, const std::string& fingerprint);
// As Locate; a key that is not there (any more) is kPGPError_BadParams.
Key RequireKey(rnp_ffi_t ffi, const std::string& fingerprint);

std::string Fingerprint(rnp_key_handle_t key);  // upper-case hex
std::string KeyIDText(rnp_key_handle_t key);    // upper-case hex, 16 digits
// A flag read with one of RNP's bool getters; a failed read counts as false.
bool Flag(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, bool*));

// True when the key has expired: by RNP's verdict, or because the lifetime
// its latest self-signature gives has run out. RNP 0.16 keeps a subkey valid
// while an older binding without a lifetime stands beside a newer one whose
// lifetime is over; GnuPG, and we, go by the newer.
bool Expired(rnp_key_handle_t key);

// The key's subkeys, by fingerprint, in RNP's order.
std::vector<std::string> SubKeyFingerprints(rnp_key_handle_t key);

// The key's user IDs (user attributes such as photos left out), their exact
// bytes, in RNP's order.
std::vector<std::string> UserIDTexts(rnp_key_handle_t key);
// The handle of the user ID with exactly these bytes, or null.
UserID FindUserID(rnp_key_handle_t key, const std::string& text);

// The user ID at RNP's index (user attributes count too), and its bytes when
// it is a user-ID packet (false for a user attribute).
UserID UserIDAt(rnp_key_handle_t key, std::size_t index);
std::size_t UserIDCount(rnp_key_handle_t key);
bool UserIDBytes(rnp_uid_handle_t uid, std::string& text);

// rnp_key_export into secure memory.
SecureBytes Export(rnp_key_handle_t key, std::uint32_t flags);

// Hex digits to bytes (RNP's fingerprints and key IDs), and bytes to
// upper-case hex digits, the form RNP takes them in.
std::vector<std::uint8_t> HexBytes(const std::string& hex);
std::string HexText(std::span<const std::uint8_t> bytes);

// Keeps a key unlocked for a scope: unlocks it with the passphrase if it is
// protected (a wrong one is kPGPError_BadPassphrase) and locks it again on
// the way out. A key without protection is left as it is.
class UnlockedKey {
 public:
  UnlockedKey(rnp_key_handle_t key, const std::uint8_t* passphrase, std::size_t length, bool havePassphrase);
  ~UnlockedKey();
  UnlockedKey(const UnlockedKey&) = delete;
  UnlockedKey& operator=(const UnlockedKey&) = delete;

 private:
  rnp_key_handle_t key_;
  bool locked_ = false;
};

}  // namespace TarnwickEngine::Rnp
