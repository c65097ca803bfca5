/*
 * Wraps RNP's C interface for the rest of the engine: it makes a configured FFI, finds keys, reads
 * their properties and user IDs, exports them into secure memory and unlocks them for a scope.
 * Result codes become EngineError through Require where a failure must stop the caller, and an
 * empty, false or null value where it need not. Handles and buffers that RNP hands out are given
 * an owner or released here, also when an exception passes.
 */
#include "engine/rnp/RnpSupport.h"

#include <botan/exceptn.h>
#include <botan/hex.h>
#include <rnp/rnp_err.h>
#include <unistd.h>

#include <ctime>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "platform/Environment.h"
#include "platform/NullOutput.h"

namespace TarnwickEngine::Rnp {
namespace {

// A key is a few kilobytes; reserving spares most regrowth (each regrowth of
// secure memory wipes the old block).
constexpr std::size_t kExportReserve = 8192;

// RNP calls this from C code, which an exception must not cross, so a failed allocation is
// reported as a failed write. The context is the buffer Export passed.
bool AppendToSecureBytes(void* context, const void* data, std::size_t length) {
  try {
    auto& out = *static_cast<SecureBytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The bytes of a user-ID packet (not a user attribute), or false.
bool UserIDBytes(rnp_uid_handle_t uid, std::string& text) {
  std::uint32_t type = 0;
  if (rnp_uid_get_type(uid, &type) != RNP_SUCCESS || type != RNP_USER_ID) return false;
  void* data = nullptr;
  std::size_t size = 0;
  if (rnp_uid_get_data(uid, &data, &size) != RNP_SUCCESS) return false;
  try {
    // Copied by size, so a NUL inside the user ID is kept.
    text.assign(static_cast<const char*>(data), size);
  } catch (...) {
    rnp_buffer_destroy(data);
    throw;
  }
  rnp_buffer_destroy(data);
  return true;
}

UserID UserIDAt(rnp_key_handle_t key, std::size_t index) {
  rnp_uid_handle_t uid = nullptr;
  Require(rnp_key_get_uid_handle_at(key, index, &uid));
  return UserID(uid);
}

std::size_t UserIDCount(rnp_key_handle_t key) {
  std::size_t count = 0;
  Require(rnp_key_get_uid_count(key, &count));
  return count;
}

void QuietLog(rnp_ffi_t ffi) noexcept {
  // With the flag set, RNP's log stays where it was.
  if (Platform::EnvironmentFlagSet("TARNWICK_DEBUG")) return;
  const int sink = Platform::OpenNullOutput();
  // RNP owns the descriptor once it took it.
  if (sink >= 0 && rnp_ffi_set_log_fd(ffi, sink) != RNP_SUCCESS) ::close(sink);
}

rnp_ffi_t NewFfi() {
  rnp_ffi_t ffi = nullptr;
  Require(rnp_ffi_create(&ffi, "GPG", "GPG"), kPGPError_OutOfMemory);
  QuietLog(ffi);
  // The override flag puts this rule above RNP's built-in ones, and starting at time 0 it accepts
  // SHA-1 in key and data signatures of whatever date.
  constexpr std::uint32_t kVerification = RNP_SECURITY_VERIFY_KEY | RNP_SECURITY_VERIFY_DATA | RNP_SECURITY_OVERRIDE;
  if (rnp_add_security_rule(ffi, RNP_FEATURE_HASH_ALG, "SHA1", kVerification, 0, RNP_SECURITY_DEFAULT) !=
      RNP_SUCCESS) {
    // Nothing owns the raw handle yet, so it is destroyed by hand before the throw.
    rnp_ffi_destroy(ffi);
    throw EngineError(kPGPError_InternalError);
  }
  return ffi;
}

void Require(rnp_result_t result, SdkAbi::SdkError code) { Check(result == RNP_SUCCESS, code); }

std::string TakeString(rnp_result_t result, char* text) {
  // The destructor frees RNP's buffer even when building the std::string throws.
  struct Release {
    char* text;
    ~Release() { rnp_buffer_destroy(text); }
  } release{text};
  return result == RNP_SUCCESS && text != nullptr ? std::string(text) : std::string();
}

Key Locate(rnp_ffi_t ffi, const std::string& fingerprint) {
  rnp_key_handle_t key = nullptr;
  // RNP can report success with a null handle when no key matches; the Key is then null too, so
  // callers test one thing.
  if (rnp_locate_key(ffi, "fingerprint", fingerprint.c_str(), &key) != RNP_SUCCESS) return nullptr;
  return Key(key);
}

Key RequireKey(rnp_ffi_t ffi, const std::string& fingerprint) {
  Key key = Locate(ffi, fingerprint);
  Check(key != nullptr);
  return key;
}

std::string Fingerprint(rnp_key_handle_t key) {
  char* text = nullptr;
  // A statement of its own: inside the TakeString call, text could be read before RNP had set it,
  // as argument order is unspecified.
  const rnp_result_t result = rnp_key_get_fprint(key, &text);
  return TakeString(result, text);
}

std::string KeyIDText(rnp_key_handle_t key) {
  char* text = nullptr;
  const rnp_result_t result = rnp_key_get_keyid(key, &text);
  return TakeString(result, text);
}

// A failed query reads as false, the same as a clear flag.
bool Flag(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, bool*)) {
  bool value = false;
  return get(key, &value) == RNP_SUCCESS && value;
}

// The lifetime counts seconds from creation, and 0 means no expiry. Created at 1000 with lifetime
// 60, a key is expired from 1060 on. The sum is taken in 64 bits, since 4000000000 + 500000000
// would wrap in 32.
bool Expired(rnp_key_handle_t key) {
  if (Flag(key, rnp_key_is_expired)) return true;
  std::uint32_t lifetime = 0;
  std::uint32_t creation = 0;
  if (rnp_key_get_expiration(key, &lifetime) != RNP_SUCCESS || lifetime == 0) return false;
  if (rnp_key_get_creation(key, &creation) != RNP_SUCCESS) return false;
  // RNP's own clock, time(), so that both verdicts are taken at one moment.
  return std::uint64_t{creation} + lifetime <= static_cast<std::uint64_t>(std::time(nullptr));
}

std::vector<std::string> SubKeyFingerprints(rnp_key_handle_t key) {
  std::size_t count = 0;
  Require(rnp_key_get_subkey_count(key, &count));
  std::vector<std::string> fingerprints;
  for (std::size_t index = 0; index < count; ++index) {
    rnp_key_handle_t raw = nullptr;
    Require(rnp_key_get_subkey_at(key, index, &raw));
    const Key subKey(raw);
    fingerprints.push_back(Fingerprint(subKey.get()));
  }
  return fingerprints;
}

std::vector<std::string> UserIDTexts(rnp_key_handle_t key) {
  std::vector<std::string> texts;
  const std::size_t count = UserIDCount(key);
  for (std::size_t index = 0; index < count; ++index) {
    std::string text;
    // User attributes are skipped, so a position in the result need not be RNP's index. The
    // temporary handle lives until the whole condition is evaluated.
    if (UserIDBytes(UserIDAt(key, index).get(), text)) texts.push_back(std::move(text));
  }
  return texts;
}

// Compares octet for octet and gives the first match, or null.
UserID FindUserID(rnp_key_handle_t key, const std::string& text) {
  const std::size_t count = UserIDCount(key);
  for (std::size_t index = 0; index < count; ++index) {
    UserID uid = UserIDAt(key, index);
    std::string candidate;
    if (UserIDBytes(uid.get(), candidate) && candidate == text) return uid;
  }
  return nullptr;
}

SecureBytes Export(rnp_key_handle_t key, std::uint32_t flags) {
  // Declared before the output, so the buffer outlives the object that writes into it.
  SecureBytes bytes;
  bytes.reserve(kExportReserve);
  rnp_output_t raw = nullptr;
  Require(rnp_output_to_callback(&raw, AppendToSecureBytes, nullptr, &bytes), kPGPError_OutOfMemory);
  const Output output(raw);
  Require(rnp_key_export(key, output.get(), flags));
  return bytes;
}

std::string HexText(std::span<const std::uint8_t> bytes) { return Botan::hex_encode(bytes.data(), bytes.size()); }

std::vector<std::uint8_t> HexBytes(const std::string& hex) {
  try {
    return Botan::hex_decode(hex, false);  // no white space either
  } catch (const Botan::Invalid_Argument&) {
    // Botan's exception is turned into the engine's own, so callers meet one error type.
    throw EngineError(kPGPError_InternalError);
  }
}

UnlockedKey::UnlockedKey(rnp_key_handle_t key, const std::uint8_t* passphrase, std::size_t length,
                         bool havePassphrase)
    : key_(key) {
  // A key that needs no unlocking returns here with locked_ still false and the passphrase unread.
  if (!Flag(key, rnp_key_is_protected) || !Flag(key, rnp_key_is_locked)) return;
  Check(havePassphrase, kPGPError_BadPassphrase);
  // RNP takes the passphrase as a C string: a copy with its NUL, in secure memory.
  Botan::secure_vector<char> text(passphrase, passphrase + length);
  // RNP would stop at an inner NUL and try "ab" for "ab\0cd", so such a passphrase is refused.
  for (char c : text) Check(c != '\0', kPGPError_BadPassphrase);
  text.push_back('\0');
  Check(rnp_key_unlock(key, text.data()) == RNP_SUCCESS, kPGPError_BadPassphrase);
  // Set only after the unlock succeeded.
  locked_ = true;
}

// Locks again only what this object unlocked: a nested one that found the key open leaves it open
// for the outer. The key is borrowed, so its handle must outlive this object.
UnlockedKey::~UnlockedKey() {
  if (locked_) rnp_key_lock(key_);
}

}  // namespace TarnwickEngine::Rnp
