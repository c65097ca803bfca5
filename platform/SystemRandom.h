// Random bytes from the operating system's generator.
#pragma once

#include <cstddef>

namespace Platform {

// Fills the buffer; false when the generator could not deliver.
bool SystemRandomBytes(void* buffer, std::size_t length);

}  // namespace Platform
