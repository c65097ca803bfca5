/*
 * Allocates output blocks and registers each under its data address, which is the only handle the
 * caller holds and the key FreeData removes it by.
 */
#include "engine/core/DataBlocks.h"

#include <algorithm>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/core/Registry.h"
#include "engine/core/SecretBytes.h"

namespace TarnwickEngine {

DataBlock::DataBlock(std::size_t size)
    : Object(ObjectKind::DataBlock), bytes_(std::make_unique<std::uint8_t[]>(std::max<std::size_t>(size, 1))),
      size_(size) {}

DataBlock::~DataBlock() { ScrubMemory(bytes_.get(), size_); }

void* AllocateDataBlock(std::size_t size) {
  auto block = std::make_shared<DataBlock>(size);
  // Must be read before the move below, which leaves block null.
  void* address = block->Data();
  Registry::Global().AddBlock(address, std::move(block));
  return address;
}

SdkAbi::SdkError FreeData(void* block) {
  if (block == nullptr) return kPGPError_NoError;
  // An address without a registered block throws kPGPError_BadParams.
  Check(Registry::Global().RemoveBlock(block) != nullptr);
  return kPGPError_NoError;
}

}  // namespace TarnwickEngine
