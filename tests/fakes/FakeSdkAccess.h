// Reaching a fake SDK library's control from a test program.
#pragma once

#include "platform/DynamicLibrary.h"
#include "tests/fakes/FakeSdkControl.h"

namespace FakeSdk {

// The control of a loaded library; null when there is no library or it is no fake.
inline const Control* ControlOf(Platform::LibraryHandle library) {
  const auto entry = reinterpret_cast<ControlEntry>(Platform::FindEntry(library, kControlEntryName));
  return entry != nullptr ? entry() : nullptr;
}

}  // namespace FakeSdk
