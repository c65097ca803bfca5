// Which folder the binding loads the SDK library from when copies lie in more
// than one of the folders it searches. Each scenario program is built with the
// folder it should load from, relative to its own (TARNWICK_EXPECTED_FOLDER).
#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

const std::string kScenario = TARNWICK_SCENARIO_DIR;

TEST(SdkSearch, LoadsFromTheFolderOfTheScenario) {
  ASSERT_TRUE(PGP_SDK::LoadSdkLibrary());
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), kScenario + TARNWICK_EXPECTED_FOLDER);
  EXPECT_EQ(PGP_SDK::KeySetApi(), kExpectedKeySetApi);
}

}  // namespace
}  // namespace SdkTest
