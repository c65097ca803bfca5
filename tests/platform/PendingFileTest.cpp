// Files that take their target's name whole or not at all, in both kinds: an
// unnamed file, and the hidden file taken where the file system has none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PendingFile.h"
#include "platform/TempFiles.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same here.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A new folder of the test's own, removed at the end.
class Folder {
 public:
  Folder() {
    std::string pattern = Platform::TempDirectory() + "tarnwick-pending-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards. The
    // final slash lets operator/ simply append a name.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~Folder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal there instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    // directory_iterator gives entries in no set order; sorting lets the tests compare against
    // fixed lists.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// Whether the folder's file system makes unnamed files at all.
bool UnnamedFilesIn(const Folder& folder) {
  // O_TMPFILE takes a directory, not a file name, and folder / "" is the folder's own path.
  const int fd = open((folder / "").c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// 300003 bytes with an ending unlike the rest, so lost or misplaced last bytes show in the
// comparison.
const std::string kData = std::string(300000, 'x') + "end";

// The parameter is true for the unnamed kind and false to force the hidden one. GoogleTest builds
// a new fixture for each test, so each starts with an empty folder_; cases looped inside one test
// share it.
class PendingFileKinds : public testing::TestWithParam<bool> {
 protected:
  bool AllowUnnamed() const { return GetParam(); }
  void SetUp() override {
    if (AllowUnnamed() && !UnnamedFilesIn(folder_)) GTEST_SKIP() << "no unnamed files on this file system";
  }
  Folder folder_;
};

TEST_P(PendingFileKinds, CommitGivesTheWholeFilePrivateAndNothingElse) {
  struct Case {
    const char* name;
    const char* existing;  // null: no file there before
  };
  const Case cases[] = {{"new target", nullptr}, {"existing target", "old contents"}, {"existing empty", ""}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string target = folder_ / "target";
    std::filesystem::remove(target);
    // The cases share folder_, and link fails if its new name exists, so old has to go as well as
    // target.
    std::filesystem::remove(folder_ / "old");
    if (test.existing != nullptr) {
      WriteFile(target, test.existing);
      // A second name for the old file: it must be replaced, never written over.
      ASSERT_EQ(link(target.c_str(), (folder_ / "old").c_str()), 0);
    }
    Platform::PendingFile file(target, AllowUnnamed());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Unnamed(), AllowUnnamed());
    ASSERT_TRUE(file.Write(kData.data(), 100));
    // Two pieces, 100 and then 299903 bytes, show that a second Write continues where the first
    // ended.
    ASSERT_TRUE(file.Write(kData.data() + 100, kData.size() - 100));
    if (test.existing != nullptr) {
      EXPECT_EQ(ReadFile(target), test.existing) << "the target changed before Commit";
    }
    ASSERT_TRUE(file.Commit());

    EXPECT_EQ(ReadFile(target), kData);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // 07777 takes in the set-id and sticky bits too, so the mode must be exactly owner read and
    // write.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (test.existing != nullptr) {
      EXPECT_EQ(ReadFile(folder_ / "old"), test.existing);
      EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"old", "target"}));
    } else {
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{"target"});
    }
  }
}

TEST_P(PendingFileKinds, WithoutCommitNothingIsLeftAndTheTargetStays) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing target" : "no target");
    const std::string target = folder_ / "target";
    std::filesystem::remove(target);
    if (existing) WriteFile(target, "keep me");
    const auto before = folder_.Names();
    {
      Platform::PendingFile file(target, AllowUnnamed());
      ASSERT_TRUE(file.IsOpen());
      ASSERT_TRUE(file.Write(kData.data(), kData.size()));
      // Checked for the unnamed kind only, since a hidden file has a name in the folder while it
      // is being written.
      if (AllowUnnamed()) {
        EXPECT_EQ(folder_.Names(), before) << "an unnamed file shows in the folder";
      }
    }
    // The inner scope has ended, so the destructor has run without a Commit, and the listing must
    // be the one taken before the file was opened.
    EXPECT_EQ(folder_.Names(), before);
    if (existing) {
      EXPECT_EQ(ReadFile(target), "keep me");
    }
  }
}

TEST_P(PendingFileKinds, TargetsThatCannotBeWrittenAreRefused) {
  std::filesystem::create_directory(folder_ / "folder");
  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {
      {"a folder", folder_ / "folder"},
      {"a folder, with a final slash", folder_ / "folder/"},
      {"in a missing folder", folder_ / "missing/target"},
      {"no folder named", "target"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Platform::PendingFile file(test.target, AllowUnnamed());
    EXPECT_FALSE(file.IsOpen());
    // Write and Commit must also be callable on a file that never opened, and report failure. The
    // listing after them shows that the refusal left no file, neither beside the folder nor inside
    // it.
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "folder"));
  }
}

// The target became a folder after the file was opened: Commit fails and
// takes away whatever name it gave the file.
TEST_P(PendingFileKinds, FailedCommitLeavesNothing) {
  const std::string target = folder_ / "target";
  Platform::PendingFile file(target, AllowUnnamed());
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.Write(kData.data(), kData.size()));
  // A plain file cannot be renamed over a directory, so the failure comes at the last step, after
  // all the data was written.
  std::filesystem::create_directory(target);
  WriteFile(target + "/inside", "x");
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"target"});
  EXPECT_EQ(ReadFile(target + "/inside"), "x");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PendingFileKinds, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Hidden"; });

// A process killed while it writes an unnamed file leaves nothing behind.
TEST(PendingFile, KilledWriterLeavesNothing) {
  Folder folder;
  if (!UnnamedFilesIn(folder)) GTEST_SKIP() << "no unnamed files on this file system";
  // The child reports through this pipe once its data is written. Killed before that, it might not
  // have opened the file yet, and the empty folder would prove nothing.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Platform::PendingFile file(folder / "target");
    const bool written = file.IsOpen() && file.Write(kData.data(), kData.size());
    const char answer = written ? 'w' : 'f';
    // _exit runs no destructors, so the child does not remove the folder it shares with the
    // parent. The endless pause likewise keeps the destructor of file from running before the
    // kill.
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, read returns 0 if the child dies without
  // answering, instead of waiting for ever.
  close(ready[1]);
  char answer = 0;
  EXPECT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'w');
  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child's end before listing the folder matters: its descriptors are closed by
  // then, so the kernel has let go of the unnamed file.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
