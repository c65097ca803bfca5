#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/Processors.h"
#include "tests/support/ProcessorMask.h"

namespace {

using Restored = TestSupport::ProcessorMaskRestored;

// A mask as taskset sets it is what the count and the list tell, whatever
// processors it names (not necessarily the first ones).
TEST(Processors, CountAndListFollowTheMask) {
  const Restored restored;
  const std::vector<std::size_t>& all = restored.Saved();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(Platform::AllowedProcessorCount(), all.size());
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{4}, all.size()}) {
    if (count > all.size()) continue;  // this machine has fewer
    SCOPED_TRACE(count);
    // The last ones of the mask, so that a mask from 0 up is not assumed.
    const std::vector<std::size_t> mask(all.end() - static_cast<std::ptrdiff_t>(count), all.end());
    ASSERT_TRUE(Platform::AllowOnlyProcessors(mask));
    EXPECT_EQ(Platform::AllowedProcessorCount(), count);
    EXPECT_EQ(Platform::AllowedProcessors(), mask);
  }
}

// A mask the system cannot take leaves the one in place.
TEST(Processors, ImpossibleMaskIsRefused) {
  const Restored restored;
  EXPECT_FALSE(Platform::AllowOnlyProcessors({}));
  EXPECT_FALSE(Platform::AllowOnlyProcessors({std::size_t{1} << 16}));  // no such processor here
  EXPECT_EQ(Platform::AllowedProcessors(), restored.Saved());
}

}  // namespace
