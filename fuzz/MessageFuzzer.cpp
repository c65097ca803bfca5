// Arbitrary bytes as a message and as a detached signature, decoded by the
// SDK with the options the component's DecodeData and VerifyDetached give:
// the decode must fail or finish, never crash, hang or leak, and a detached
// signature that verifies must have been checked with a key of the set.
// The key set is imported once per run from the checked-in fixture (Ed25519
// and Curve25519 with a low S2K count, fuzz/make-fixtures.sh), so that an
// input pays only for what it reaches: seeds encrypted to the fixture reach
// the decryption, and an input that unlocks the key stays cheap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "component/KeyImport.h"
#include "component/SdkHandles.h"
#include "component/Tarnwick.h"

namespace {

using namespace PGP_SDK;

Tarnwick::ContextRef g_context = nullptr;
Tarnwick::KeySetRef g_keys = nullptr;
const std::string kSignedData = "signed data";

// The decode of input as a message, or with detached as a signature over kSignedData.
void Decode(const std::string& input, bool detached) {
  Tarnwick::TPGPEventSignatureDataArray events;
  Tarnwick::OptionListHandle options;
  Tarnwick::SdkDataHandle output;
  std::uint32_t outputLength = 0;
  if (PGPNewOptionList(g_context, options.Out()) != 0) return;
  const auto append = [&](OptionArray lists) { return PGPAppendOptionList(g_context, options.Get(), lists) == 0; };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  const auto* data = reinterpret_cast<const std::uint8_t*>(kSignedData.data());
  const bool built =
      // As the component asks: the signed data inside the detached option, the signature as input.
      detached ? append({PGPODetachedSig(g_context, {PGPOInputBuffer(g_context, data, kSignedData.size())})}) &&
                     append({PGPOInputBuffer(g_context, bytes, input.size())})
               : append({PGPOInputBuffer(g_context, bytes, input.size())}) &&
                     append({PGPOAllocatedOutputBuffer(g_context, output.Out(), 1u << 24, &outputLength)}) &&
                     append({PGPOPassphrase(g_context, "479")});
  const OptionListRef keys = KeySetApi() ? PGPOKeySetRef(g_context, g_keys)
                                         : PGPOKeyDBRef(g_context, PGPPeekKeySetKeyDB(g_keys));
  if (!built || !append({keys}) || !append({PGPOEventHandler(g_context, &Tarnwick::SignatureEventHandler, &events)})) {
    return;
  }
  if (PGPDecode(g_context, {options.Get()}) != 0 || !detached) return;
  for (const SdkAbi::EventSignatureData& event : events) {
    // Verified without a check, or without a key of the set: a forgery.
    if (event.verified != 0 && (event.checked == 0 || event.signingKey == nullptr)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Tarnwick::ComponentStartup();
  std::ifstream file(TARNWICK_FUZZ_KEY_PAIR, std::ios::binary);
  const std::string keyPair{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  g_context = Tarnwick::GetContext();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(keyPair.data());
  // No key set: every input would be wasted.
  if (g_context == nullptr || !Tarnwick::ImportKeys(g_context, {bytes}, {static_cast<std::uint32_t>(keyPair.size())}, g_keys)) {
    __builtin_trap();
  }
  // Released before the engine's registry goes at exit.
  std::atexit([] { Tarnwick::ReleaseImportedKeySet(g_keys); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  Decode(input, false);
  Decode(input, true);
  return 0;
}
