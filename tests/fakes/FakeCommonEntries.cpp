// The entries both generations export, made from the ABI tables.
#include "tests/fakes/FakeRecorder.h"

namespace SdkAbi {
SDK_ABI_COMMON_ENTRIES(FAKE_SDK_DEFINE_ENTRY)
SDK_ABI_COMMON_VARIADIC_ENTRIES(FAKE_SDK_DEFINE_VARIADIC_ENTRY)
}  // namespace SdkAbi
