// Somewhere to send diagnostics nobody asked for.
#pragma once

namespace Platform {

// A new descriptor open for writing to the null device (the caller owns it),
// or -1.
int OpenNullOutput() noexcept;

}  // namespace Platform
