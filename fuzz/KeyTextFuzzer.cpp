// Arbitrary bytes as key text: GetKeyInfo and ChangeUserID must answer false
// or throw the component's exception, never crash, hang or leak, and leave
// the caller's text alone when they fail.
#include <cstddef>
#include <cstdint>
#include <string>

#include "component/Tarnwick.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Tarnwick::ComponentStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  Tarnwick::TPGPKeyInfoRec info;
  try {
    Tarnwick::GetKeyInfo(text, info);
  } catch (const Tarnwick::Exception&) {
  }

  std::string keyPair = text;
  try {
    if (!Tarnwick::ChangeUserID(keyPair, "479", "fuzzed user") && keyPair != text) __builtin_trap();
  } catch (const Tarnwick::Exception&) {
    if (keyPair != text) __builtin_trap();
  }
  return 0;
}
