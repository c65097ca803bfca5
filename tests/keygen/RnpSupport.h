// Small owning wrappers and helpers over the RNP C API for the key builder's
// tests: import, look-up, export, and in-memory sign, verify, encrypt, decrypt.
#pragma once

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KeygenTest {

struct FfiDeleter {
  void operator()(rnp_ffi_t ffi) const { rnp_ffi_destroy(ffi); }
};
struct KeyDeleter {
  void operator()(rnp_key_handle_t key) const { rnp_key_handle_destroy(key); }
};
using Ffi = std::unique_ptr<rnp_ffi_st, FfiDeleter>;
using Key = std::unique_ptr<rnp_key_handle_st, KeyDeleter>;

// A new empty "GPG"/"GPG" key store.
Ffi NewFfi();

// rnp_import_keys of public and secret keys from memory.
rnp_result_t Import(rnp_ffi_t ffi, std::span<const uint8_t> data);

// The key with that upper-case hex fingerprint, or null.
Key Locate(rnp_ffi_t ffi, const std::string& fingerprintHex);

// Upper-case hex, as RNP prints fingerprints and key IDs.
std::string Hex(std::span<const uint8_t> data);

std::span<const uint8_t> AsBytes(std::string_view text);

// Calls a getter of the rnp_key_get_alg kind and takes over the string it
// returns; empty when the call fails.
std::string KeyString(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, char**));

uint32_t KeyUint(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, uint32_t*));
bool KeyBool(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, bool*));
bool Allows(rnp_key_handle_t key, const char* usage);
bool UserIdValid(rnp_key_handle_t key, std::size_t index);
std::string UserId(rnp_key_handle_t key, std::size_t index);

// rnp_key_export into memory; empty on failure.
std::vector<uint8_t> Export(rnp_key_handle_t key, uint32_t flags);

// rnp_key_packets_to_json(secret = false) with signatures; empty on failure.
std::string PacketsJson(rnp_key_handle_t key);

// The subpackets of each signature in a PacketsJson dump, in order.
struct JsonSubpacket {
  int type = -1;
  bool hashed = false;
  std::string text;  // the subpacket's JSON object, whitespace removed
};
std::vector<std::vector<JsonSubpacket>> SignatureSubpackets(const std::string& json);

// An attached signature by signer over message; empty on failure.
std::vector<uint8_t> Sign(rnp_ffi_t ffi, rnp_key_handle_t signer, std::string_view message);

// Verifies an attached signature: the status of its one signature, and the
// fingerprint of the key that made it.
struct Verified {
  rnp_result_t status = RNP_ERROR_GENERIC;
  std::string signerFingerprint;
  std::string content;
};
Verified Verify(rnp_ffi_t ffi, std::span<const uint8_t> signedMessage);

// Encrypts to recipient (RNP picks its encryption subkey); empty on failure.
std::vector<uint8_t> Encrypt(rnp_ffi_t ffi, rnp_key_handle_t recipient, std::string_view message);

// Decrypts, reporting the key ID of the key that decrypted.
struct Decrypted {
  rnp_result_t status = RNP_ERROR_GENERIC;
  std::string content;
  std::string recipientKeyId;
};
Decrypted Decrypt(rnp_ffi_t ffi, std::span<const uint8_t> message);

}  // namespace KeygenTest
