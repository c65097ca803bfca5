// Thread identity.
#pragma once

#include <cstdint>

namespace Platform {

// The operating system's identifier of the calling thread.
std::uint32_t CurrentThreadId();

}  // namespace Platform
