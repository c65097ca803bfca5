// The random-data dialog library's entries, made from the ABI tables. The
// dialog shows nothing and returns its configured result (0 unless set).
#include "tests/fakes/FakeRecorder.h"

namespace SdkAbi {
SDK_ABI_DIALOG_ENTRIES(FAKE_SDK_DEFINE_ENTRY)
SDK_ABI_DIALOG_VARIADIC_ENTRIES(FAKE_SDK_DEFINE_VARIADIC_ENTRY)
}  // namespace SdkAbi

const char* FakeSdk::GenerationName() { return "dialog"; }
