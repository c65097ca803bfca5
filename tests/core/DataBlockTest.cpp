// Output blocks: freed once through PGPFreeData, and no other address is taken for one.
#include <gtest/gtest.h>

#include <memory>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/DataBlocks.h"
#include "tests/support/engine/EngineTest.h"

namespace {

using TarnwickEngine::AllocateDataBlock;
using TarnwickEngine::kPGPError_BadParams;

// Takes blocks straight from AllocateDataBlock and returns them through the public PGPFreeData,
// which must recognise exactly the start address of a live block. Null is the one other value that
// it accepts.
class DataBlockTest : public EngineTest {};
ENGINE_TEST_ON_BOTH_LIBRARIES(DataBlockTest);

TEST_P(DataBlockTest, ABlockIsFreedOnce) {
  void* block = AllocateDataBlock(64);
  EXPECT_EQ(sdk().PGPFreeData(block), 0);
  EXPECT_EQ(sdk().PGPFreeData(block), kPGPError_BadParams);
}

TEST_P(DataBlockTest, NullIsAcceptedAndDoesNothing) { EXPECT_EQ(sdk().PGPFreeData(nullptr), 0); }

TEST_P(DataBlockTest, AddressesThatAreNoBlockOfOursAreRefused) {
  auto* block = static_cast<char*>(AllocateDataBlock(64));
  int onTheStack = 0;
  // The unique_ptr frees this memory at the end of the test, so a PGPFreeData that released it as
  // well would cause a double free.
  const auto heap = std::make_unique<char[]>(64);
  const struct {
    const char* what;
    void* address;
  } kCases[] = {
      {"stack address", &onTheStack},
      {"heap memory of another owner", heap.get()},
      {"inside a block", block + 1},
      {"a context handle", context()},
  };
  for (const auto& c : kCases) EXPECT_EQ(sdk().PGPFreeData(c.address), kPGPError_BadParams) << c.what;
  EXPECT_EQ(sdk().PGPFreeData(block), 0) << "the block survived the attempts";
}

TEST_P(DataBlockTest, EmptyBlocksHaveAddressesOfTheirOwn) {
  // Both empty blocks are live together. If they shared an address, the second free below would be
  // refused as a repeated one.
  void* first = AllocateDataBlock(0);
  void* second = AllocateDataBlock(0);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(sdk().PGPFreeData(first), 0);
  EXPECT_EQ(sdk().PGPFreeData(second), 0);
}

}  // namespace
