// Encoding and decoding as the component drives them, against the recording
// key-set double: what reaches the SDK, and the answers the component gives
// without it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "component/Tarnwick.h"
#include "platform/DynamicLibrary.h"
#include "tests/fakes/FakeSdkAccess.h"

namespace {

using FakeSdk::CallsNamed;

// Tests here steer the double with SetResult, which makes a named SDK function fail, and read back
// what it recorded with CallsNamed. Both work through sdk_, which is valid from SetUp until
// TearDown unloads the library.
class MessagesWithFakes : public testing::Test {
 protected:
  void SetUp() override {
    Tarnwick::ComponentStartup();
    library_ = Platform::LoadLibrary(TARNWICK_SCENARIO_DIR "PGP_SDK.DLL");
    sdk_ = FakeSdk::ControlOf(library_);
    ASSERT_NE(sdk_, nullptr);
  }
  void TearDown() override {
    Tarnwick::ComponentShutdown();
    Platform::UnloadLibrary(library_);
  }

  Platform::LibraryHandle library_ = nullptr;
  const FakeSdk::Control* sdk_ = nullptr;
};

// Without a signer there is no detached signature to make: false, and the SDK
// is not asked to encode anything.
TEST_F(MessagesWithFakes, DetachedSignatureWithoutSignerIsFalseWithoutEncoding) {
  // A starting value that no call would produce, so clearing or overwriting the output on failure
  // would show.
  std::string output = "unchanged";
  EXPECT_FALSE(Tarnwick::SignDetached("", "479", "data", false, output, false, true));
  EXPECT_FALSE(Tarnwick::EncodeData({"key"}, "data", false, output, false, {}, {}, true, true));
  // Two signers with one passphrase do not pair up, and the call treats that like having no
  // signer.
  EXPECT_FALSE(Tarnwick::EncodeData({"key"}, "data", false, output, false, {"signer", "other"}, {"479"}, true, true));
  EXPECT_EQ(output, "unchanged");
  EXPECT_TRUE(CallsNamed(*sdk_, "PGPEncode").empty());
}

// A detached check that the SDK answers without a single signature event has
// verified nothing.
TEST_F(MessagesWithFakes, DetachedCheckWithoutSignatureIsFalse) {
  // Starts with one entry, so the empty list at the end proves that the call cleared it although
  // it returned false.
  Tarnwick::TSigners signers(1);
  EXPECT_FALSE(Tarnwick::VerifyDetached({"key"}, "data", false, "signature", false, signers));
  // One decode shows that the false comes from the SDK's answer and not from an earlier refusal.
  EXPECT_EQ(CallsNamed(*sdk_, "PGPDecode").size(), 1u);
  EXPECT_TRUE(signers.empty());
}

// An empty signer name, or two signers for one passphrase, counts as no signer. A detached
// signature fails on that, but an ordinary message is encoded unsigned and the call returns true,
// so a caller cannot tell from the result that nothing was signed.
TEST_F(MessagesWithFakes, EncodeWithoutSignersMakesNoSigningOptions) {
  std::string output;
  EXPECT_TRUE(Tarnwick::EncodeData({"key"}, "data", false, output, false, {""}, {"479"}, true, false));
  EXPECT_TRUE(Tarnwick::EncodeData({"key"}, "data", false, output, false, {"a", "b"}, {"479"}, true, false));
  EXPECT_TRUE(CallsNamed(*sdk_, "PGPOSignWithKey").empty());
  EXPECT_TRUE(CallsNamed(*sdk_, "PGPODetachedSig").empty());
  EXPECT_EQ(CallsNamed(*sdk_, "PGPEncode").size(), 2u);
}

TEST_F(MessagesWithFakes, EmptyRequiredTextsAreRangeErrorsBeforeAnySdkWork) {
  std::string output = "kept";
  Tarnwick::TSigners signers(1);
  // Startup may have recorded calls of its own, and the last check wants none at all.
  sdk_->ClearCalls();
  EXPECT_THROW(Tarnwick::EncodeData({"key"}, "", false, output, false, {}, {}, true, false), Tarnwick::ERangeError);
  EXPECT_THROW(Tarnwick::EncodeData({""}, "data", false, output, false, {}, {}, true, false), Tarnwick::ERangeError);
  // An empty passphrase for a named signer throws, while an empty signer with a passphrase only
  // returns false.
  EXPECT_THROW(Tarnwick::SignDetached("pair", "", "data", false, output, false, true), Tarnwick::ERangeError);
  EXPECT_EQ(output, "kept");
  EXPECT_THROW(Tarnwick::DecodeData({"key"}, "479", "", false, output, false, signers, false), Tarnwick::ERangeError);
  EXPECT_THROW(Tarnwick::VerifyDetached({"key"}, "data", false, "", false, signers), Tarnwick::ERangeError);
  // The exception comes before the signer list is reset, so the caller's one entry is still there.
  EXPECT_EQ(signers.size(), 1u);
  EXPECT_TRUE(sdk_->Calls().empty());
}

TEST_F(MessagesWithFakes, FileOutputWithoutANameGetsANewPrivateTemporaryFile) {
  std::string output;
  ASSERT_TRUE(Tarnwick::EncodeData({"key"}, "data", false, output, true, {}, {}, true, false));
  // rfind with position 0 tries only the start of the text, so this checks for a prefix.
  ASSERT_EQ(output.rfind(Tarnwick::GetTempDir() + "pgp", 0), 0u) << output;
  struct stat info{};
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  // The mask leaves the permission bits: only the owner may read and write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto spec = CallsNamed(*sdk_, "PGPNewFileSpecFromFullPath");
  ASSERT_EQ(spec.size(), 1u);
  // After a successful call the temporary file belongs to the caller, here the test.
  unlink(output.c_str());
}

// TMPDIR pointed at a new empty folder of this test's for as long as it lives.
class OwnTempFolder {
 public:
  OwnTempFolder() {
    std::string pattern = Tarnwick::GetTempDir() + "tarnwick-tmpdir-XXXXXX";
    // mkdtemp replaces the X's in pattern itself, so pattern is the real path only after the call.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    // Copied because the setenv below may make the pointer from getenv invalid. The optional keeps
    // an unset TMPDIR apart from an empty one, so the destructor can restore either.
    if (const char* old = getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~OwnTempFolder() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  bool Empty() const { return std::filesystem::is_empty(path_); }

 private:
  std::string path_;
  std::optional<std::string> saved_;
};

// The temporary file made for an unnamed output goes again when the call
// fails: nothing is left that the caller never learns of.
TEST_F(MessagesWithFakes, FailureRemovesTheTemporaryOutputFile) {
  // Has to exist before the first call, so that the temporary files land in a folder where nothing
  // else is written.
  const OwnTempFolder folder;
  struct Case {
    const char* name;
    const char* failing;
    bool decode;
  };
  const Case cases[] = {
      {"encode refused", "PGPEncode", false},
      {"encode's output file refused", "PGPNewFileSpecFromFullPath", false},
      {"decode refused", "PGPDecode", true},
      {"decode's output file refused", "PGPNewFileSpecFromFullPath", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    sdk_->SetResult(test.failing, -11000);
    std::string output;
    Tarnwick::TSigners signers;
    EXPECT_FALSE(test.decode ? Tarnwick::DecodeData({"key"}, "479", "message", false, output, true, signers, false)
                             : Tarnwick::EncodeData({"key"}, "data", false, output, true, {}, {}, true, false));
    // The caller does not get the name of a file that has already been removed.
    EXPECT_EQ(output, "");
    EXPECT_TRUE(folder.Empty()) << "a file was left in the temporary folder";
    // The double keeps a set result, so without this reset the failure would carry over into the
    // next case.
    sdk_->SetResult(test.failing, 0);
  }
}

TEST_F(MessagesWithFakes, FailedEncodeLeavesTheOutputAsItWas) {
  sdk_->SetResult("PGPEncode", -11000);
  std::string output = "as it was";
  EXPECT_FALSE(Tarnwick::EncodeData({"key"}, "data", false, output, false, {}, {}, true, false));
  EXPECT_EQ(output, "as it was");
  // For file output the argument holds the name, and a failed call must leave that name as given
  // too.
  std::string path = "/tmp/given-name";
  EXPECT_FALSE(Tarnwick::EncodeData({"key"}, "data", false, path, true, {}, {}, true, false));
  EXPECT_EQ(path, "/tmp/given-name");
}

}  // namespace
