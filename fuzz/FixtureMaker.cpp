// Makes the fuzzers' key fixture and the seeds that need it:
//   fuzz_fixture_maker <fixtures folder> <corpus folder>
// The key pair (Ed25519 with a Curve25519 subkey, user ID "321", passphrase
// "479") is protected with an S2K count of 1024 and uses curves whose checks
// cost microseconds, so that a fuzzed input that reaches the key stays cheap.
// Run by fuzz/make-fixtures.sh; the outputs are checked in, so that key IDs,
// seeds and crash inputs stay valid.
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component/Tarnwick.h"

namespace {

constexpr const char* kPassphrase = "479";
constexpr std::size_t kLowIterations = 1024;

struct FfiFree {
  void operator()(rnp_ffi_st* ffi) const { rnp_ffi_destroy(ffi); }
};
struct OutputFree {
  void operator()(rnp_output_st* output) const { rnp_output_destroy(output); }
};
struct KeyFree {
  void operator()(rnp_key_handle_st* key) const { rnp_key_handle_destroy(key); }
};
using Key = std::unique_ptr<rnp_key_handle_st, KeyFree>;

struct GenerateFree {
  void operator()(rnp_op_generate_st* op) const { rnp_op_generate_destroy(op); }
};
using Generate = std::unique_ptr<rnp_op_generate_st, GenerateFree>;

bool Protect(rnp_op_generate_t op) {
  return rnp_op_generate_set_expiration(op, 0) == RNP_SUCCESS &&
         rnp_op_generate_set_protection_password(op, kPassphrase) == RNP_SUCCESS &&
         rnp_op_generate_set_protection_iterations(op, kLowIterations) == RNP_SUCCESS;
}

// The armored key pair; empty on failure.
std::string MakeKeyPair() {
  rnp_ffi_t rawFfi = nullptr;
  if (rnp_ffi_create(&rawFfi, "GPG", "GPG") != RNP_SUCCESS) return {};
  const std::unique_ptr<rnp_ffi_st, FfiFree> ffi(rawFfi);
  rnp_op_generate_t rawPrimaryOp = nullptr;
  if (rnp_op_generate_create(&rawPrimaryOp, ffi.get(), "EDDSA") != RNP_SUCCESS) return {};
  const Generate primaryOp(rawPrimaryOp);
  rnp_key_handle_t rawPrimary = nullptr;
  if (rnp_op_generate_set_userid(primaryOp.get(), "321") != RNP_SUCCESS || !Protect(primaryOp.get()) ||
      rnp_op_generate_execute(primaryOp.get()) != RNP_SUCCESS ||
      rnp_op_generate_get_key(primaryOp.get(), &rawPrimary) != RNP_SUCCESS) {
    return {};
  }
  const Key primary(rawPrimary);
  rnp_op_generate_t rawSubOp = nullptr;
  if (rnp_op_generate_subkey_create(&rawSubOp, ffi.get(), primary.get(), "ECDH") != RNP_SUCCESS) return {};
  const Generate subOp(rawSubOp);
  if (rnp_op_generate_set_curve(subOp.get(), "Curve25519") != RNP_SUCCESS || !Protect(subOp.get()) ||
      rnp_key_unlock(primary.get(), kPassphrase) != RNP_SUCCESS || rnp_op_generate_execute(subOp.get()) != RNP_SUCCESS ||
      rnp_key_lock(primary.get()) != RNP_SUCCESS) {
    return {};
  }

  rnp_output_t rawOutput = nullptr;
  if (rnp_output_to_memory(&rawOutput, 0) != RNP_SUCCESS) return {};
  const std::unique_ptr<rnp_output_st, OutputFree> output(rawOutput);
  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  if (rnp_key_export(primary.get(), output.get(),
                     RNP_KEY_EXPORT_ARMORED | RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS) != RNP_SUCCESS ||
      rnp_output_memory_get_buf(output.get(), &bytes, &length, false) != RNP_SUCCESS) {
    return {};
  }
  return {reinterpret_cast<const char*>(bytes), length};
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_fixture_maker <fixtures folder> <corpus folder>\n");
    return 2;
  }
  const std::string fixtures = argv[1];
  const std::string corpus = argv[2];
  Tarnwick::ComponentStartup();
  const std::string keyPair = MakeKeyPair();
  bool ok = !keyPair.empty() && Write(fixtures + "/key-pair.asc", keyPair) &&
            Write(corpus + "/key_text/fixture-key-pair.asc", keyPair);

  // Seeds for the message fuzzer that reach past the key look-up: messages to
  // the fixture key, armored and binary, and detached signatures over the
  // data the fuzzer verifies against.
  const std::string text = "fuzzed text\n";
  const struct {
    const char* name;
    bool armor;
    bool sign;
  } messages[] = {
      {"fixture-encrypted.asc", true, false},
      {"fixture-encrypted.bin", false, false},
      {"fixture-signed-encrypted.bin", false, true},
  };
  for (const auto& message : messages) {
    std::string output;
    const std::vector<std::string> signers = message.sign ? std::vector<std::string>{keyPair} : std::vector<std::string>{};
    const std::vector<std::string> passphrases =
        message.sign ? std::vector<std::string>{kPassphrase} : std::vector<std::string>{};
    ok = ok && Tarnwick::EncodeData({keyPair}, text, false, output, false, signers, passphrases, message.armor, false) &&
         Write(corpus + "/message/" + message.name, output);
  }
  for (const bool armor : {true, false}) {
    std::string signature;
    ok = ok && Tarnwick::SignDetached(keyPair, kPassphrase, "signed data", false, signature, false, armor) &&
         Write(corpus + "/message/" + (armor ? "fixture-detached.asc" : "fixture-detached.bin"), signature);
  }
  Tarnwick::ComponentShutdown();
  if (!ok) std::fprintf(stderr, "fuzz_fixture_maker failed\n");
  return ok ? 0 : 1;
}
