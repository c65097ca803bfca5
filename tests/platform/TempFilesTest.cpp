/*
 * Checks where temporary files go and how they are made: the directory comes from TMPDIR or is
 * /tmp, and the files are created there under a given prefix. The directory cases change the
 * environment of the whole process, so each holds a TmpDirOverride, whose destructor puts the old
 * value back before the next test runs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <string>

#include "platform/TempFiles.h"

namespace {

// Sets or clears TMPDIR for one test and restores it afterwards.
class TmpDirOverride {
 public:
  explicit TmpDirOverride(const char* value) {
    if (const char* old = getenv("TMPDIR")) {
      saved_ = old;
      // Kept apart from saved_ because a variable set to an empty string must come back empty, not
      // unset.
      hadValue_ = true;
    }
    Set(value);
  }
  ~TmpDirOverride() { Set(hadValue_ ? saved_.c_str() : nullptr); }

 private:
  static void Set(const char* value) {
    if (value != nullptr) {
      setenv("TMPDIR", value, 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  std::string saved_;
  bool hadValue_ = false;
};

struct DirCase {
  const char* tmpdir;
  const char* expected;
  friend std::ostream& operator<<(std::ostream& out, const DirCase& c) {
    // Streaming a null char pointer is undefined, so the unset case gets a text of its own.
    return out << "TMPDIR=" << (c.tmpdir != nullptr ? c.tmpdir : "(unset)");
  }
};

class TempDirectory : public testing::TestWithParam<DirCase> {};

TEST_P(TempDirectory, ComesFromTmpdirOrTmpWithFinalSlash) {
  TmpDirOverride tmp(GetParam().tmpdir);
  EXPECT_EQ(Platform::TempDirectory(), GetParam().expected);
}

// An empty TMPDIR counts as unset, and a slash is added only where it is lacking.
INSTANTIATE_TEST_SUITE_P(Environment, TempDirectory,
                         testing::Values(DirCase{nullptr, "/tmp/"}, DirCase{"", "/tmp/"},
                                         DirCase{"/var/tmp", "/var/tmp/"}, DirCase{"/var/tmp/", "/var/tmp/"}));

TEST(CreateTempFile, MakesDistinctPrivateFilesWithThePrefix) {
  const std::string directory = Platform::TempDirectory();
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const std::string name = Platform::CreateTempFile(directory, "pgp");
    ASSERT_FALSE(name.empty());
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(name.rfind(directory + "pgp", 0), 0u) << name;
    struct stat info{};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    names.insert(name);
  }
  // The set drops duplicates, so three entries mean three distinct names.
  EXPECT_EQ(names.size(), 3u);
  for (const auto& name : names) unlink(name.c_str());
}

TEST(CreateTempFile, FailsWithoutCreatingAnythingElsewhere) {
  EXPECT_EQ(Platform::CreateTempFile("/nonexistent/folder/", "pgp"), "");
  // A prefix cannot lead the file out of the directory.
  EXPECT_EQ(Platform::CreateTempFile(Platform::TempDirectory(), "../pgp"), "");
}

}  // namespace
