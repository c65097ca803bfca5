// Bytes that must not outlive their use in readable form (passphrases, output
// that may hold plaintext): the memory is overwritten before it is released.
#pragma once

#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

// Overwrites memory with zeros in a way the compiler may not drop.
TARNWICK_ENGINE_API void ScrubMemory(void* data, std::size_t length) noexcept;

// Botan's secure_vector wipes every block it releases: on destruction, on
// assignment over it, and the source's block when moved from.
class TARNWICK_ENGINE_API SecretBytes {
 public:
  SecretBytes() noexcept = default;
  SecretBytes(const void* data, std::size_t length);

  // Null when empty.
  const std::uint8_t* Data() const noexcept { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::size_t Size() const noexcept { return bytes_.size(); }

 private:
  Botan::secure_vector<std::uint8_t> bytes_;
};

}  // namespace TarnwickEngine
