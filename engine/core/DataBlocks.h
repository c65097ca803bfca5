// Output blocks the engine allocates for a caller (PGPOAllocatedOutputBuffer)
// and the caller gives back with PGPFreeData. Each block is registered under
// its address, so freeing an address that is not a live block of ours is a
// bad-parameter error instead of a heap corruption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/Object.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API DataBlock final : public Object {
 public:
  explicit DataBlock(std::size_t size);
  ~DataBlock() override;  // wipes the bytes: output may be plaintext

  std::uint8_t* Data() noexcept { return bytes_.get(); }
  std::size_t Size() const noexcept { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

// A new zero-filled block of size bytes (an empty one still has its own address),
// registered until PGPFreeData.
TARNWICK_ENGINE_API void* AllocateDataBlock(std::size_t size);

// PGPFreeData: null is accepted and does nothing.
TARNWICK_ENGINE_API SdkAbi::SdkError FreeData(void* block);

}  // namespace TarnwickEngine
