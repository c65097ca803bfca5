/*
 * Wipes memory through Botan and copies a caller's bytes into self-wiping storage.
 */
#include "engine/core/SecretBytes.h"

#include <botan/mem_ops.h>

namespace TarnwickEngine {

void ScrubMemory(void* data, std::size_t length) noexcept {
  if (data != nullptr && length > 0) Botan::secure_scrub_memory(data, length);
}

SecretBytes::SecretBytes(const void* data, std::size_t length) {
  // With length 0 the pointer is never read, so it may be null.
  if (length == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  bytes_.assign(bytes, bytes + length);
}

}  // namespace TarnwickEngine
