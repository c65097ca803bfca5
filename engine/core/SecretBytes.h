// Bytes that must not outlive their use in readable form (passphrases, output
// that may hold plaintext): the memory is overwritten before it is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

// Overwrites memory with zeros in a way the compiler may not drop.
TARNWICK_ENGINE_API void ScrubMemory(void* data, std::size_t length) noexcept;

class TARNWICK_ENGINE_API SecretBytes {
 public:
  SecretBytes() noexcept = default;
  SecretBytes(const void* data, std::size_t length);
  ~SecretBytes();

  SecretBytes(const SecretBytes& other);
  SecretBytes& operator=(const SecretBytes& other);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;

  const std::uint8_t* Data() const noexcept { return bytes_.get(); }
  std::size_t Size() const noexcept { return size_; }

 private:
  void Wipe() noexcept;

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace TarnwickEngine
