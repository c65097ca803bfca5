// The entries of the key-set generation only, made from the ABI tables.
#include "tests/fakes/FakeRecorder.h"

namespace SdkAbi {
SDK_ABI_KEYSET_ENTRIES(FAKE_SDK_DEFINE_ENTRY)
SDK_ABI_KEYSET_VARIADIC_ENTRIES(FAKE_SDK_DEFINE_VARIADIC_ENTRY)
}  // namespace SdkAbi

const char* FakeSdk::GenerationName() { return "key-set"; }
