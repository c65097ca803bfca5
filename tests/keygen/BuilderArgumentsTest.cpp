// What the builders accept and refuse before any key is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RnpSupport.h"
#include "TestKeys.h"

namespace KeygenTest {
namespace {

using FastKeys::Status;

TEST(BuilderArguments, CannedGroupsAreExactlyDsa1024AndTheModpSizes) {
  struct Case {
    int algorithm;
    uint32_t bits;
    bool canned;
  };
  // The algorithm numbers are OpenPGP's: 17 is DSA, 16 ElGamal for encryption, 1 RSA. The sizes
  // 2047 and 2049 sit on either side of an accepted one, so a size must match exactly and is not
  // rounded. The rows for 1 and 20 use 2048, which 16 accepts, so there the algorithm alone
  // decides.
  const Case cases[] = {
      {17, 1024, true},  {17, 2048, false}, {17, 3072, false}, {17, 1023, false},
      {16, 1024, true},  {16, 1536, true},  {16, 2048, true},  {16, 3072, true},
      {16, 4096, true},  {16, 6144, true},  {16, 8192, true},  {16, 512, false},
      {16, 2047, false}, {16, 2049, false}, {16, 16384, false}, {1, 2048, false},
      {20, 2048, false}, {0, 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.algorithm) + "/" + std::to_string(c.bits));
    EXPECT_EQ(FastKeys::HasCannedGroup(c.algorithm, c.bits), c.canned);
  }
}

TEST(BuilderArguments, PrimaryRefusesEmptyUserIdAndOutOfRangePreferences) {
  struct Case {
    const char* name;
    std::string userId;
    std::vector<int> preferences;
  };
  // Each row has one thing wrong. A preference is written as a single octet, so 256 would wrap to
  // 0 and -3 to 253 if it were narrowed unchecked. In {9, 0} the first entry is good, so checking
  // only the front of the list would not be enough.
  const Case cases[] = {
      {"empty user ID", "", {9}},
      {"preference 0", kUserId, {9, 0}},
      {"preference 256", kUserId, {256}},
      {"negative preference", kUserId, {-3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FastKeys::PrimaryKeyRequest request;
    // AsBytes only views the string; its storage in cases outlives the call.
    request.userId = AsBytes(c.userId);
    request.creationTime = kCreated;
    request.preferredSymmetric = c.preferences;
    FastKeys::BuiltKey out;
    // Filled beforehand, so the empty check below shows that a refusal clears old output.
    out.packets = {1, 2, 3};
    EXPECT_EQ(FastKeys::BuildPrimaryDsaKey(request, Rng(), out), Status::BadArgument);
    EXPECT_TRUE(out.packets.empty());
  }
}

TEST(BuilderArguments, SubkeyRefusesUncannedSizesEarlyTimesAndMismatchedPrimaries) {
  const FastKeys::BuiltKey primary = MakePrimary();
  FastKeys::DsaSecretKey parsed;
  // Every row below builds on this parsed primary, so the test stops here if parsing fails.
  ASSERT_EQ(FastKeys::ParseDsaSecretKeyPacket(primary.packets, parsed), Status::Ok);
  struct Case {
    uint32_t bits;
    uint32_t creationTime;
    Status expected;
  };
  // The time rows differ by one second: a subkey may be as old as its primary, but not older. Both
  // use 2048 bits, so the size cannot be what refuses the first of them.
  const Case cases[] = {
      {2047, kCreated, Status::NoCannedGroup},
      {512, kCreated, Status::NoCannedGroup},
      {2048, kCreated - 1, Status::BadArgument},
      {2048, kCreated, Status::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.creationTime));
    FastKeys::SubkeyRequest request;
    request.bits = c.bits;
    request.creationTime = c.creationTime;
    FastKeys::BuiltKey out;
    out.packets = {1, 2, 3};
    EXPECT_EQ(FastKeys::BuildElGamalSubkey(parsed, request, Rng(), out), c.expected);
    // Checks both directions: a refusal must empty the preset packets, and a success must leave
    // some.
    EXPECT_EQ(out.packets.empty(), c.expected != Status::Ok);
  }

  // A primary assembled by hand whose y does not belong to its x.
  FastKeys::DsaSecretKey mismatched = parsed;
  // In DSA y is g to the power x mod p, so y equal to g would fit only x = 1. The rest of the key
  // is still the good one.
  mismatched.y = mismatched.g;
  FastKeys::SubkeyRequest request;
  request.creationTime = kCreated;
  FastKeys::BuiltKey out;
  EXPECT_EQ(FastKeys::BuildElGamalSubkey(mismatched, request, Rng(), out),
            Status::InconsistentKey);
  EXPECT_TRUE(out.packets.empty());
}

}  // namespace
}  // namespace KeygenTest
