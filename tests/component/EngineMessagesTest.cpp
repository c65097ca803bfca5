// The component's message calls on the real engine, in the generation this
// program's folder holds: round trips in every mode, signatures and their
// reports, files, and failures that leave nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "component/Tarnwick.h"
#include "tests/component/KeyPairSuite.h"
#include "tests/support/LiveObjects.h"
#include "tests/support/ScratchFolder.h"

namespace {

constexpr const char* kPassphrase = ComponentTesting::kKeyPairPassphrase;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using TestSupport::ScratchFolder;

class EngineMessages : public ComponentTesting::KeyPairSuite {
 protected:
  void SetUp() override {
    KeyPairSuite::SetUp();
    live_.Start();
  }
  void TearDown() override { live_.Check(); }

  TestSupport::LiveObjectCheck live_;
  ScratchFolder folder_{"tarnwick-messages"};
};

struct ModeCase {
  bool inputIsFile;
  bool outputIsFile;
  bool armor;
  const char* data;  // "random" for incompressible bytes
  friend std::ostream& operator<<(std::ostream& out, const ModeCase& c) {
    return out << (c.inputIsFile ? "file" : "text") << "-to-" << (c.outputIsFile ? "file" : "text")
               << (c.armor ? "-armored" : "-binary");
  }
};

class MessageModes : public EngineMessages, public testing::WithParamInterface<ModeCase> {
 protected:
  std::string Data() const {
    const std::string data = GetParam().data;
    return data == "random" ? RandomBytes(100000, 7) : data;
  }
  // The source argument for this mode: the data itself or a file holding it.
  std::string Source(const std::string& data, const std::string& name) const {
    if (!GetParam().inputIsFile) return data;
    WriteFile(folder_ / name, data);
    return folder_ / name;
  }
  std::string Contents(const std::string& output) const {
    return GetParam().outputIsFile ? ReadFile(output) : output;
  }
};

TEST_P(MessageModes, EncodeThenDecodeGivesTheDataBack) {
  const std::string data = Data();
  std::string encoded = GetParam().outputIsFile ? folder_ / "message.pgp" : "";
  ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, Source(data, "plain"), GetParam().inputIsFile, encoded,
                                   GetParam().outputIsFile, {}, {}, GetParam().armor, false));
  const std::string message = Contents(encoded);
  EXPECT_EQ(message.rfind("-----BEGIN PGP MESSAGE-----", 0) == 0, GetParam().armor);
  if (GetParam().armor) {
    EXPECT_NE(message.find("\nVersion: Tarnwick OpenPGP Component"), std::string::npos);
  }

  std::string decoded = GetParam().outputIsFile ? folder_ / "decoded" : "";
  Tarnwick::TSigners signers(3);
  ASSERT_TRUE(Tarnwick::DecodeData({KeyPair()}, kPassphrase, Source(message, "message"), GetParam().inputIsFile,
                                   decoded, GetParam().outputIsFile, signers, false));
  EXPECT_EQ(Contents(decoded), data);
  EXPECT_TRUE(signers.empty());
}

TEST_P(MessageModes, DetachedSignatureVerifiesAndFailsOnChangedData) {
  const std::string data = Data();
  std::string signature = GetParam().outputIsFile ? folder_ / "data.sig" : "";
  ASSERT_TRUE(Tarnwick::SignDetached(KeyPair(), kPassphrase, Source(data, "signed"), GetParam().inputIsFile,
                                     signature, GetParam().outputIsFile, GetParam().armor));
  EXPECT_EQ(Contents(signature).rfind("-----BEGIN PGP SIGNATURE-----", 0) == 0, GetParam().armor);

  Tarnwick::TSigners signers;
  ASSERT_TRUE(Tarnwick::VerifyDetached({KeyPair()}, Source(data, "signed"), GetParam().inputIsFile, signature,
                                       GetParam().outputIsFile, signers));
  ASSERT_EQ(signers.size(), 1u);
  EXPECT_EQ(signers[0].Status, 1);
  EXPECT_EQ(signers[0].UserID, "321");
  Tarnwick::TPGPKeyInfoRec info;
  ASSERT_TRUE(Tarnwick::GetKeyInfo(KeyPair(), info));
  EXPECT_EQ(signers[0].Fingerprint, info.Fingerprint);

  EXPECT_FALSE(Tarnwick::VerifyDetached({KeyPair()}, Source(data + "!", "changed"), GetParam().inputIsFile,
                                        signature, GetParam().outputIsFile, signers));
  for (const auto& signer : signers) EXPECT_EQ(signer.Status, 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, MessageModes,
                         testing::Values(ModeCase{false, false, true, "Hello, world.\r\nSecond line"},
                                         ModeCase{false, false, false, "random"},
                                         ModeCase{true, false, true, "random"},
                                         ModeCase{false, true, true, "Hello"},
                                         ModeCase{true, true, false, "random"},
                                         ModeCase{true, true, true, "a\nb\nc\n"}),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param;
                           std::string text = name.str();
                           for (char& c : text) c = c == '-' ? '_' : c;
                           return text;
                         });

TEST_F(EngineMessages, SignedAndEncryptedReportsTheSigner) {
  std::string message;
  ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, "signed and sealed", false, message, false, {KeyPair()},
                                   {kPassphrase}, true, false));
  std::string decoded;
  Tarnwick::TSigners signers;
  ASSERT_TRUE(Tarnwick::DecodeData({KeyPair()}, kPassphrase, message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, "signed and sealed");
  ASSERT_EQ(signers.size(), 1u);
  EXPECT_EQ(signers[0].Status, 1);
  EXPECT_EQ(signers[0].UserID, "321");
}

TEST_F(EngineMessages, WrongPassphraseFailsAndLeavesNoFile) {
  std::string message;
  ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, "secret", false, message, false, {}, {}, false, false));
  std::string decoded;
  Tarnwick::TSigners signers;
  EXPECT_FALSE(Tarnwick::DecodeData({KeyPair()}, "wrong", message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, "");

  const std::string existing = folder_ / "existing";
  WriteFile(existing, "precious");
  std::string path = existing;
  EXPECT_FALSE(Tarnwick::DecodeData({KeyPair()}, "wrong", message, false, path, true, signers, false));
  EXPECT_EQ(ReadFile(existing), "precious");
  EXPECT_EQ(folder_.Count(), 1u) << "no half-written file beside it";
}

// With file output and no name given, the call makes a temporary file: it
// holds the output on success and is gone again after a failure.
TEST_F(EngineMessages, UnnamedOutputFilesAreLeftOnlyOnSuccess) {
  std::string message;
  ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, "secret", false, message, false, {}, {}, false, false));
  const ScratchFolder tmpdir{"tarnwick-messages"};
  const std::string own = tmpdir / "";
  const char* saved = getenv("TMPDIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("TMPDIR", own.c_str(), 1);
  struct Case {
    const char* name;
    bool decode;  // otherwise a detached signature
    const char* passphrase;
    std::string source;
    bool inputIsFile;
    bool succeeds;
  };
  const Case cases[] = {
      {"decode", true, kPassphrase, message, false, true},
      {"decode, wrong passphrase", true, "wrong", message, false, false},
      {"decode, message cut short", true, kPassphrase, message.substr(0, message.size() - 5), false, false},
      {"signature, wrong passphrase", false, "wrong", "data", false, false},
      {"signature of a missing file", false, kPassphrase, own + "missing", true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string output;
    Tarnwick::TSigners signers;
    EXPECT_EQ(test.decode ? Tarnwick::DecodeData({KeyPair()}, test.passphrase, test.source, test.inputIsFile, output,
                                                 true, signers, false)
                          : Tarnwick::SignDetached(KeyPair(), test.passphrase, test.source, test.inputIsFile, output,
                                                   true, true),
              test.succeeds);
    if (test.succeeds) {
      EXPECT_EQ(output.rfind(own + "pgp", 0), 0u) << output;
      EXPECT_EQ(ReadFile(output), "secret");
      EXPECT_EQ(tmpdir.Count(), 1u);
      std::filesystem::remove(output);
    } else {
      EXPECT_EQ(output, "");
    }
    EXPECT_EQ(tmpdir.Count(), 0u) << "a temporary file was left behind";
  }
  if (saved != nullptr) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// File names as a user types them: relative to the working folder, for the
// input and the output alike; the call gives back the full path it wrote.
TEST_F(EngineMessages, RelativeFileNamesMeanTheWorkingFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_ / "");
  struct Restore {
    std::filesystem::path path;
    ~Restore() { std::filesystem::current_path(path); }
  } restore{before};
  std::filesystem::create_directory("sub");
  struct Case {
    const char* input;
    const char* message;
    const char* decoded;
  };
  const Case cases[] = {
      {"plain.txt", "plain.asc", "back.txt"},
      {"./dot.txt", "./dot.asc", "./dot-back.txt"},
      {"sub/inner.txt", "sub/../sub/inner.asc", "sub/inner-back.txt"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.input);
    WriteFile(test.input, std::string("typed as ") + test.input);
    std::string message = test.message;
    ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, test.input, true, message, true, {}, {}, true, false))
        << Tarnwick::LastErrorText();
    EXPECT_EQ(message, std::filesystem::absolute(test.message).string());
    std::string decoded = test.decoded;
    Tarnwick::TSigners signers;
    ASSERT_TRUE(Tarnwick::DecodeData({KeyPair()}, kPassphrase, test.message, true, decoded, true, signers, false))
        << Tarnwick::LastErrorText();
    EXPECT_EQ(decoded, std::filesystem::absolute(test.decoded).string());
    EXPECT_EQ(ReadFile(decoded), std::string("typed as ") + test.input);
    std::string signature = "sig.asc";
    ASSERT_TRUE(Tarnwick::SignDetached(KeyPair(), kPassphrase, test.input, true, signature, true, true));
    EXPECT_TRUE(Tarnwick::VerifyDetached({KeyPair()}, test.input, true, "sig.asc", true, signers));
  }
  std::string output = "missing/out.asc";
  EXPECT_FALSE(Tarnwick::EncodeData({KeyPair()}, "plain.txt", true, output, true, {}, {}, true, false));
  EXPECT_NE(Tarnwick::LastErrorText().find((folder_ / "missing")), std::string::npos) << Tarnwick::LastErrorText();
  EXPECT_EQ(output, "missing/out.asc");
}

TEST_F(EngineMessages, SigningWithAWrongPassphraseFails) {
  std::string signature;
  EXPECT_FALSE(Tarnwick::SignDetached(KeyPair(), "wrong", "data", false, signature, false, true));
  EXPECT_EQ(signature, "");
}

TEST_F(EngineMessages, NoKeysOrUnusableKeysFail) {
  std::string output;
  Tarnwick::TSigners signers;
  EXPECT_FALSE(Tarnwick::EncodeData({}, "data", false, output, false, {}, {}, true, false));
  EXPECT_FALSE(Tarnwick::EncodeData({"no key here"}, "data", false, output, false, {}, {}, true, false));
  EXPECT_FALSE(Tarnwick::VerifyDetached({}, "data", false, "signature", false, signers));
  EXPECT_EQ(output, "");
}

TEST_F(EngineMessages, GarbageMessagesAreRefused) {
  std::string message;
  ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, "data", false, message, false, {}, {}, true, false));
  for (const std::string& bad : {std::string("not a message"), message.substr(0, message.size() / 2),
                                 RandomBytes(5000, 3), std::string("-----BEGIN PGP MESSAGE-----\n\n")}) {
    std::string decoded;
    Tarnwick::TSigners signers;
    EXPECT_FALSE(Tarnwick::DecodeData({KeyPair()}, kPassphrase, bad, false, decoded, false, signers, false));
    EXPECT_FALSE(Tarnwick::VerifyDetached({KeyPair()}, "data", false, bad, false, signers));
  }
}

}  // namespace
