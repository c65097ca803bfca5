/*
 * Opens the null device, close-on-exec so that executed programs don't inherit it.
 */
#include "platform/NullOutput.h"

#include <fcntl.h>

namespace Platform {

int OpenNullOutput() noexcept { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }

}  // namespace Platform
