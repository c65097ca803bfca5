// PGPNewFileSpecFromFullPath and PGPFreeFileSpec: only full paths are taken,
// and every handle is checked.
#include "engine/abi/ErrorCodes.h"
#include "tests/support/engine/EngineTest.h"
#include "tests/support/engine/TestObjects.h"

namespace {

using SdkAbi::FileSpecRef;
using TarnwickEngine::kPGPError_BadParams;

// Adds nothing to EngineTest; the derived class gives these tests a suite name of their own.
class FileSpec : public EngineTest {};

TEST_P(FileSpec, OnlyFullPathsAreTaken) {
  struct Case {
    const char* path;
    SdkAbi::SdkError expected;
  };
  // A path passes when it starts with a slash, whether or not anything exists there. "./here"
  // names a place as well as an absolute path does, yet it is refused like the empty and null
  // ones.
  const Case cases[] = {
      {"/tmp/a file that need not exist", 0}, {"/", 0}, {"", kPGPError_BadParams}, {"relative/path", kPGPError_BadParams},
      {"./here", kPGPError_BadParams},        {nullptr, kPGPError_BadParams},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path != nullptr ? test.path : "(null)");
    // Starts as a non-null dummy, so the null check on the refused rows passes only if the call
    // itself cleared the output.
    FileSpecRef spec = reinterpret_cast<FileSpecRef>(std::uintptr_t{1});
    EXPECT_EQ(sdk().PGPNewFileSpecFromFullPath(context(), test.path, &spec), test.expected);
    if (test.expected != 0) {
      EXPECT_EQ(spec, nullptr);
      continue;
    }
    EXPECT_NE(spec, nullptr);
    EXPECT_EQ(sdk().PGPFreeFileSpec(spec), 0);
    // The variable still holds the old handle value, which must now be answered with an error
    // code.
    EXPECT_EQ(sdk().PGPFreeFileSpec(spec), kPGPError_BadParams) << "freed twice";
  }
}

TEST_P(FileSpec, HandlesAreChecked) {
  EXPECT_EQ(sdk().PGPNewFileSpecFromFullPath(context(), "/x", nullptr), kPGPError_BadParams);
  // A registered object of another kind: it stands in first for a context, then for a file spec,
  // and must be refused as both.
  RegisteredStandIn notAContext(TarnwickEngine::ObjectKind::KeySet);
  FileSpecRef spec = nullptr;
  EXPECT_EQ(sdk().PGPNewFileSpecFromFullPath(notAContext.As<SdkAbi::ContextRef>(), "/x", &spec), kPGPError_BadParams);
  EXPECT_EQ(spec, nullptr);
  EXPECT_EQ(sdk().PGPFreeFileSpec(nullptr), kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPFreeFileSpec(notAContext.As<FileSpecRef>()), kPGPError_BadParams);
}

TEST_P(FileSpec, AnOptionKeepsItsSpecAlive) {
  FileSpecRef spec = nullptr;
  ASSERT_EQ(sdk().PGPNewFileSpecFromFullPath(context(), "/x", &spec), 0);
  const SdkAbi::OptionListRef input = sdk().PGPOInputFile(context(), spec);
  ASSERT_NE(input, nullptr);
  // The option list was made first and is still held, and freeing the spec must succeed all the
  // same. The list is freed last, after its spec's handle is gone.
  EXPECT_EQ(sdk().PGPFreeFileSpec(spec), 0);
  EXPECT_EQ(sdk().PGPOInputFile(context(), spec), nullptr) << "a freed spec makes no option";
  EXPECT_EQ(sdk().PGPFreeOptionList(input), 0);
}

// TEST_P bodies run only when the suite is instantiated, which this line does.
ENGINE_TEST_ON_BOTH_LIBRARIES(FileSpec);

}  // namespace
