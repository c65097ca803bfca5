// Arbitrary bytes as a message and as a detached signature: DecodeData and
// VerifyDetached must answer false (or, for a real message, decode it), never
// crash, hang or leak. The key pair is made once per run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "component/Tarnwick.h"

namespace {
std::string g_keyPair;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Tarnwick::ComponentStartup();
  Tarnwick::GenerateKeyPair(0, "321", "479", g_keyPair, 1024, 2048);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || g_keyPair.empty()) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Tarnwick::TSigners signers;
  std::string output;
  Tarnwick::DecodeData({g_keyPair}, "479", bytes, false, output, false, signers, false);
  if (Tarnwick::VerifyDetached({g_keyPair}, "signed data", false, bytes, false, signers)) {
    // A signature over other data that verifies would be a forgery.
    for (const auto& signer : signers) {
      if (signer.Status != 1) __builtin_trap();
    }
  }
  return 0;
}
