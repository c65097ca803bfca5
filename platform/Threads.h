// Thread identity, and what a forked child must mend.
#pragma once

#include <cstdint>

namespace Platform {

// The operating system's identifier of the calling thread.
std::uint32_t CurrentThreadId();

// Calls prepare before every fork, then parent in the parent and child in the
// child (which has only the thread that forked); false when the system refuses.
bool CallAroundFork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace Platform
