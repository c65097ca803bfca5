// The processors this thread may run on (its affinity mask, as `taskset`
// and cgroup cpusets set it), which is what work spread over threads can
// use; the machine's count overstates it.
#pragma once

#include <cstddef>
#include <vector>

namespace Platform {

// How many processors the calling thread may run on; at least 1, also when
// the system does not say.
std::size_t AllowedProcessorCount();

// Their numbers, ascending; empty when the system does not say.
std::vector<std::size_t> AllowedProcessors();

// Lets the calling thread run only on these processors (threads it starts
// later inherit that); false when the system refuses, which leaves the mask
// as it was.
bool AllowOnlyProcessors(const std::vector<std::size_t>& processors);

}  // namespace Platform
