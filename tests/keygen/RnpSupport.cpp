/*
 * Wraps RNP's C interface for the key tests, so that they work with owning handles, strings and
 * vectors instead of result codes and raw buffers. Data enters through a memory input, an RNP
 * operation writes to a memory output, and the bytes are copied out before that output is
 * destroyed. Keys live in the store made by NewFfi, which has to outlast the handles found in it.
 * Most helpers turn a failed call into an empty or false result, so a test notices it through the
 * value it expected.
 */
#include "RnpSupport.h"


namespace KeygenTest {
namespace {

struct InputDeleter {
  void operator()(rnp_input_t input) const { rnp_input_destroy(input); }
};
struct OutputDeleter {
  void operator()(rnp_output_t output) const { rnp_output_destroy(output); }
};
using Input = std::unique_ptr<rnp_input_st, InputDeleter>;
using Output = std::unique_ptr<rnp_output_st, OutputDeleter>;

// The final false tells RNP not to copy, so the caller's bytes must outlive the returned input.
// The helpers here use the input up before they return.
Input FromMemory(std::span<const uint8_t> data) {
  rnp_input_t input = nullptr;
  if (rnp_input_from_memory(&input, data.data(), data.size(), false) != RNP_SUCCESS) {
    return nullptr;
  }
  return Input(input);
}

Output ToMemory() {
  rnp_output_t output = nullptr;
  // Zero sets no limit on how far the output may grow.
  if (rnp_output_to_memory(&output, 0) != RNP_SUCCESS) {
    return nullptr;
  }
  return Output(output);
}

std::vector<uint8_t> Contents(rnp_output_t output) {
  uint8_t* buffer = nullptr;
  size_t length = 0;
  // With false RNP hands out its own buffer, which belongs to the output. The return below copies
  // it, so nothing points into the output once that is gone.
  if (rnp_output_memory_get_buf(output, &buffer, &length, false) != RNP_SUCCESS) {
    return {};
  }
  return {buffer, buffer + length};
}

// Takes over a string allocated by RNP: copies it first, then frees it with RNP's own function.
// Null gives an empty string.
std::string Take(char* text) {
  std::string result = text != nullptr ? text : "";
  rnp_buffer_destroy(text);
  return result;
}

}  // namespace

Ffi NewFfi() {
  rnp_ffi_t ffi = nullptr;
  if (rnp_ffi_create(&ffi, "GPG", "GPG") != RNP_SUCCESS) {
    return nullptr;
  }
  return Ffi(ffi);
}

rnp_result_t Import(rnp_ffi_t ffi, std::span<const uint8_t> data) {
  Input input = FromMemory(data);
  if (!input) {
    return RNP_ERROR_GENERIC;
  }
  // Both flags are needed to load secret and public keys alike. The null says that the JSON
  // summary of the import is not wanted.
  return rnp_import_keys(ffi, input.get(), RNP_LOAD_SAVE_SECRET_KEYS | RNP_LOAD_SAVE_PUBLIC_KEYS,
                         nullptr);
}

Key Locate(rnp_ffi_t ffi, const std::string& fingerprintHex) {
  rnp_key_handle_t key = nullptr;
  // RNP reports success with a null handle when no key matches, so callers test the returned Key
  // and get the same empty one for a failure.
  if (rnp_locate_key(ffi, "fingerprint", fingerprintHex.c_str(), &key) != RNP_SUCCESS) {
    return nullptr;
  }
  return Key(key);
}

// High half of the octet first: 0x9D becomes "9D". The letters are uppercase, as in the key IDs
// and fingerprints that RNP and gpg print.
std::string Hex(std::span<const uint8_t> data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t octet : data) {
    hex.push_back(kDigits[octet >> 4]);
    hex.push_back(kDigits[octet & 0x0F]);
  }
  return hex;
}

// A view without a copy; the text must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string KeyString(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, char**)) {
  char* text = nullptr;
  if (get(key, &text) != RNP_SUCCESS) {
    return {};
  }
  return Take(text);
}

uint32_t KeyUint(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, uint32_t*)) {
  // Failure gives the largest value and not zero, because zero is a real answer, for instance for
  // a key that never expires.
  uint32_t value = 0xFFFFFFFFu;
  return get(key, &value) == RNP_SUCCESS ? value : 0xFFFFFFFFu;
}

// A failed call counts as false, just like a plain no.
bool KeyBool(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, bool*)) {
  bool value = false;
  return get(key, &value) == RNP_SUCCESS && value;
}

bool Allows(rnp_key_handle_t key, const char* usage) {
  bool value = false;
  return rnp_key_allows_usage(key, usage, &value) == RNP_SUCCESS && value;
}

bool UserIdValid(rnp_key_handle_t key, std::size_t index) {
  rnp_uid_handle_t uid = nullptr;
  if (rnp_key_get_uid_handle_at(key, index, &uid) != RNP_SUCCESS) {
    return false;
  }
  bool valid = false;
  const bool ok = rnp_uid_is_valid(uid, &valid) == RNP_SUCCESS;
  // Released before the return, whichever way the check went; ok and valid already hold the
  // answer.
  rnp_uid_handle_destroy(uid);
  return ok && valid;
}

std::string UserId(rnp_key_handle_t key, std::size_t index) {
  char* text = nullptr;
  if (rnp_key_get_uid_at(key, index, &text) != RNP_SUCCESS) {
    return {};
  }
  return Take(text);
}

std::vector<uint8_t> Export(rnp_key_handle_t key, uint32_t flags) {
  Output output = ToMemory();
  if (!output || rnp_key_export(key, output.get(), flags) != RNP_SUCCESS) {
    return {};
  }
  return Contents(output.get());
}

std::string PacketsJson(rnp_key_handle_t key) {
  char* json = nullptr;
  // The false leaves the secret part out of the dump, and the flag adds the raw contents of the
  // subpackets.
  if (rnp_key_packets_to_json(key, false, RNP_JSON_DUMP_RAW, &json) != RNP_SUCCESS) {
    return {};
  }
  return Take(json);
}

// Finds its way by plain text search instead of a JSON parser. From
// "subpackets":[{"type":27,"hashed":true,"flags":3,...}] it makes one entry with type 27, hashed
// set and the whole object as text. The outer vector follows the order of the signatures in the
// dump, which callers rely on when they take the first or the last.
std::vector<std::vector<JsonSubpacket>> SignatureSubpackets(const std::string& json) {
  std::string compact;
  // Removes whitespace inside string values as well, so search patterns must be written without
  // any.
  for (char c : json) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      compact.push_back(c);
    }
  }
  // Each signature has one "subpackets" array of flat objects; the objects
  // hold arrays but no nested objects, so braces delimit them.
  std::vector<std::vector<JsonSubpacket>> signatures;
  const std::string marker = "\"subpackets\":[";
  for (std::size_t at = compact.find(marker); at != std::string::npos;
       at = compact.find(marker, at + 1)) {
    std::vector<JsonSubpacket> subpackets;
    std::size_t pos = at + marker.size();
    // Ends at the closing bracket of the array. An empty array still adds an empty list, so the
    // signatures keep their positions.
    while (pos < compact.size() && compact[pos] == '{') {
      const std::size_t end = compact.find('}', pos);
      if (end == std::string::npos) {
        break;
      }
      JsonSubpacket subpacket;
      subpacket.text = compact.substr(pos, end - pos + 1);
      const std::size_t type = subpacket.text.find("\"type\":");
      if (type != std::string::npos) {
        // 7 is the length of "type": with its quotes and colon. std::stoi stops at the first
        // character that is not a digit, here the comma after the number.
        subpacket.type = std::stoi(subpacket.text.substr(type + 7));
      }
      subpacket.hashed = subpacket.text.find("\"hashed\":true") != std::string::npos;
      subpackets.push_back(subpacket);
      pos = end + 1;
      if (pos < compact.size() && compact[pos] == ',') {
        ++pos;
      }
    }
    signatures.push_back(subpackets);
  }
  return signatures;
}

std::vector<uint8_t> Sign(rnp_ffi_t ffi, rnp_key_handle_t signer, std::string_view message) {
  Input input = FromMemory(AsBytes(message));
  Output output = ToMemory();
  rnp_op_sign_t op = nullptr;
  if (!input || !output || rnp_op_sign_create(&op, ffi, input.get(), output.get()) != RNP_SUCCESS) {
    return {};
  }
  // Signing runs only if the signature could be added. The result is kept in ok so that the
  // operation, a raw handle, is destroyed on both paths.
  const bool ok = rnp_op_sign_add_signature(op, signer, nullptr) == RNP_SUCCESS &&
                  rnp_op_sign_execute(op) == RNP_SUCCESS;
  rnp_op_sign_destroy(op);
  return ok ? Contents(output.get()) : std::vector<uint8_t>{};
}

Verified Verify(rnp_ffi_t ffi, std::span<const uint8_t> signedMessage) {
  Verified result;
  Input input = FromMemory(signedMessage);
  Output output = ToMemory();
  rnp_op_verify_t op = nullptr;
  if (!input || !output ||
      rnp_op_verify_create(&op, ffi, input.get(), output.get()) != RNP_SUCCESS) {
    return result;
  }
  result.status = rnp_op_verify_execute(op);
  rnp_op_verify_signature_t signature = nullptr;
  if (result.status == RNP_SUCCESS &&
      rnp_op_verify_get_signature_at(op, 0, &signature) == RNP_SUCCESS) {
    // The status of the first signature replaces that of the run, so the result speaks for the
    // signature itself and not just for a message that could be read.
    result.status = rnp_op_verify_signature_get_status(signature);
    rnp_key_handle_t key = nullptr;
    // The signer's key may not be in the store; the fingerprint then stays empty. A handle that is
    // returned has to be destroyed here.
    if (rnp_op_verify_signature_get_key(signature, &key) == RNP_SUCCESS && key != nullptr) {
      result.signerFingerprint = KeyString(key, rnp_key_get_fprint);
      rnp_key_handle_destroy(key);
    }
  }
  rnp_op_verify_destroy(op);
  const std::vector<uint8_t> content = Contents(output.get());
  result.content.assign(content.begin(), content.end());
  return result;
}

std::vector<uint8_t> Encrypt(rnp_ffi_t ffi, rnp_key_handle_t recipient, std::string_view message) {
  Input input = FromMemory(AsBytes(message));
  Output output = ToMemory();
  rnp_op_encrypt_t op = nullptr;
  if (!input || !output ||
      rnp_op_encrypt_create(&op, ffi, input.get(), output.get()) != RNP_SUCCESS) {
    return {};
  }
  // The message is encrypted to this one recipient and is not signed.
  const bool ok = rnp_op_encrypt_add_recipient(op, recipient) == RNP_SUCCESS &&
                  rnp_op_encrypt_execute(op) == RNP_SUCCESS;
  rnp_op_encrypt_destroy(op);
  return ok ? Contents(output.get()) : std::vector<uint8_t>{};
}

Decrypted Decrypt(rnp_ffi_t ffi, std::span<const uint8_t> message) {
  Decrypted result;
  Input input = FromMemory(message);
  Output output = ToMemory();
  rnp_op_verify_t op = nullptr;
  if (!input || !output ||
      rnp_op_verify_create(&op, ffi, input.get(), output.get()) != RNP_SUCCESS) {
    return result;
  }
  result.status = rnp_op_verify_execute(op);
  rnp_recipient_handle_t recipient = nullptr;
  // Asks for the recipient whose key opened the message, which tells a test whether it was the
  // primary or the subkey.
  if (rnp_op_verify_get_used_recipient(op, &recipient) == RNP_SUCCESS && recipient != nullptr) {
    char* keyId = nullptr;
    if (rnp_recipient_get_keyid(recipient, &keyId) == RNP_SUCCESS) {
      result.recipientKeyId = Take(keyId);
    }
  }
  rnp_op_verify_destroy(op);
  const std::vector<uint8_t> content = Contents(output.get());
  result.content.assign(content.begin(), content.end());
  return result;
}

}  // namespace KeygenTest
