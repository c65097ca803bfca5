#include "platform/Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

}  // namespace Platform
