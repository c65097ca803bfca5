// Progress of the calling thread's message work, and a way to stop it.
#pragma once

#include <cstdint>
#include <functional>

#include "component/TarnwickCore.h"

namespace Tarnwick {

// Told how far an operation has read its input: done bytes of total (0 while
// the size is unknown). It is called on the thread that runs the operation,
// first with done 0, then at least every MiB and every 100 ms, and last with
// done == total when the operation is through. Returning false stops the
// operation: it returns false with the cancelled code (kPGPError_UserAbort)
// as its reason and leaves no output file. An exception it throws stops the
// operation the same way and is thrown on from the operation once the SDK
// has returned.
using TProgressHandler = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Sets the calling thread's handler for its encodes, decodes, signatures and
// checks, files and texts alike; an empty function removes it. An operation
// keeps the handler it started with.
TARNWICK_API void SetProgressHandler(TProgressHandler Handler);

}  // namespace Tarnwick
