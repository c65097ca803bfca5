/*
 * Checks how a system-style library name becomes a file name here, and what loading, entry lookup
 * and the directory queries give. The parameterized cases compare one name at a time; the plain
 * tests after them cover failed loads, null modules and the search order, building their expected
 * paths from ProgramDirectory so that they hold wherever the test program lies.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"

namespace {

struct NameCase {
  const char* systemName;
  const char* fileName;
  friend std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.systemName; }
};

class LibraryName : public testing::TestWithParam<NameCase> {};

TEST_P(LibraryName, MapsToThisPlatformsFileName) {
  EXPECT_EQ(Platform::PlatformLibraryFileName(GetParam().systemName), GetParam().fileName);
}

// The ending is dropped in either letter case, and lib goes before the last path component only:
// /opt/sdk/PGPsdkUI.dll gives /opt/sdk/libPGPsdkUI.so. A name without an ending just gains both
// parts, so plain gives libplain.so.
INSTANTIATE_TEST_SUITE_P(SystemNames, LibraryName,
                         testing::Values(NameCase{"PGP_SDK.DLL", "libPGP_SDK.so"},
                                         NameCase{"PGPSDK.DLL", "libPGPSDK.so"},
                                         NameCase{"PGPsdkUI.dll", "libPGPsdkUI.so"},
                                         NameCase{"PGPsdkNL.dll", "libPGPsdkNL.so"},
                                         NameCase{"/opt/sdk/PGPsdkUI.dll", "/opt/sdk/libPGPsdkUI.so"},
                                         NameCase{"plain", "libplain.so"}));

TEST(DynamicLibrary, MissingLibraryGivesNullAndNullIsHarmless) {
  EXPECT_EQ(Platform::LoadLibrary("NoSuchLibraryAnywhere.DLL"), nullptr);
  EXPECT_EQ(Platform::LoadLibrary("/nonexistent/folder/PGP_SDK.DLL"), nullptr);
  EXPECT_EQ(Platform::FindEntry(nullptr, "anything"), nullptr);
  EXPECT_EQ(Platform::ModuleFileName(nullptr), "");
  Platform::UnloadLibrary(nullptr);
}

TEST(DynamicLibrary, DirectoriesEndWithSlash) {
  const std::string program = Platform::ProgramDirectory();
  // An ASSERT, because front() and back() on an empty string are undefined.
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.front(), '/');
  EXPECT_EQ(program.back(), '/');
  // Linked into the test program itself, this layer's module is the program.
  EXPECT_EQ(Platform::ThisModuleDirectory(), program);
}

TEST(DynamicLibrary, SearchesTheProgramFolderThenThePrivateFolderBelowTheModulesOnce) {
  const std::string program = Platform::ProgramDirectory();
  // The module is the program here, so its own folder is not listed twice.
  EXPECT_EQ(Platform::LibrarySearchDirectories(), (std::vector<std::string>{program, program + "tarnwick/"}));
}

}  // namespace
