// The reason the component gives for each failure a user meets, through its
// public calls on the real engine: the SDK's code, a text that names the
// cause, cleared again by the next call that succeeds, and kept per thread.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "component/Tarnwick.h"
#include "tests/support/ScratchFolder.h"
#include "engine/abi/ErrorCodes.h"

namespace {

namespace Codes = TarnwickEngine;

constexpr const char* kPassphrase = "479";

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using TestSupport::ScratchFolder;

// Two key pairs for the program: ours, and another that our messages are not for.
class Reasons : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tarnwick::ComponentStartup();
    ours_ = new std::string;
    other_ = new std::string;
    Tarnwick::GenerateKeyPair(0, "321", kPassphrase, *ours_, 1024, 2048);
    Tarnwick::GenerateKeyPair(0, "Other <other@example.org>", kPassphrase, *other_, 1024, 2048);
  }
  static void TearDownTestSuite() {
    delete ours_;
    delete other_;
    ours_ = other_ = nullptr;
    Tarnwick::ComponentShutdown();
  }
  void SetUp() override {
    ASSERT_FALSE(ours_->empty());
    ASSERT_FALSE(other_->empty());
  }

  static std::string Encoded(const std::string& key, const std::string& data, bool armor) {
    std::string message;
    EXPECT_TRUE(Tarnwick::EncodeData({key}, data, false, message, false, {}, {}, armor, false));
    return message;
  }
  static std::string Signature(const std::string& key, const std::string& data) {
    std::string signature;
    EXPECT_TRUE(Tarnwick::SignDetached(key, kPassphrase, data, false, signature, false, true));
    return signature;
  }
  static bool Decode(const std::string& message, const std::string& passphrase = kPassphrase) {
    std::string data;
    Tarnwick::TSigners signers;
    return Tarnwick::DecodeData({*ours_}, passphrase, message, false, data, false, signers, false);
  }
  static bool Verify(const std::string& data, const std::string& signature) {
    Tarnwick::TSigners signers;
    return Tarnwick::VerifyDetached({*ours_}, data, false, signature, false, signers);
  }

  static std::string* ours_;
  static std::string* other_;
  ScratchFolder folder_{"tarnwick-reasons"};
};

std::string* Reasons::ours_ = nullptr;
std::string* Reasons::other_ = nullptr;

struct FailureCase {
  const char* name;
  std::function<bool()> call;  // false, or raises
  SdkAbi::SdkError code;
  const char* word;  // in the reason's text
};

TEST_F(Reasons, EveryFailureLeavesItsCodeAndTextAndASuccessClearsThem) {
  const std::string message = Encoded(*ours_, "a message for us", true);
  const std::string binary = Encoded(*ours_, std::string(4000, 'x'), false);
  const std::string signature = Signature(*ours_, "signed data");
  std::string damaged = message;
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  std::string tampered = binary;  // a byte of the encrypted data, past every header
  tampered[tampered.size() - 30] ^= 0x01;
  const std::string missing = folder_ / "missing.asc";
  const std::string noFolder = folder_ / "no-such-folder/out.asc";
  WriteFile(folder_ / "message.asc", message);

  const std::vector<FailureCase> cases = {
      {"wrong passphrase", [&] { return Decode(message, "wrong"); }, Codes::kPGPError_BadPassphrase, "passphrase"},
      {"message for another key", [&] { return Decode(Encoded(*other_, "not for us", true)); },
       Codes::kPGPError_SecretKeyNotFound, "Secret key"},
      {"damaged message", [&] { return Decode(damaged); }, Codes::kPGPError_CorruptData, "Corrupt"},
      {"truncated message", [&] { return Decode(message.substr(0, message.size() / 2)); },
       Codes::kPGPError_CorruptData, "Corrupt"},
      {"failed integrity check", [&] { return Decode(tampered); }, Codes::kPGPError_IntegrityCheckFailed,
       "Integrity check failed"},
      {"junk message", [&] { return Decode("not a message"); }, Codes::kPGPError_CorruptData, "Corrupt"},
      {"not a key text",
       [&] {
         Tarnwick::TPGPKeyInfoRec info;
         return Tarnwick::GetKeyInfo("no key here", info);
       },
       Codes::kPGPError_NotKeyData, "No OpenPGP key"},
      {"encode to no key text",
       [&] {
         std::string output;
         return Tarnwick::EncodeData({"no key here"}, "data", false, output, false, {}, {}, true, false);
       },
       Codes::kPGPError_NotKeyData, "No OpenPGP key"},
      {"missing input file",
       [&] {
         std::string output;
         return Tarnwick::EncodeData({*ours_}, missing, true, output, false, {}, {}, true, false);
       },
       Codes::kPGPError_FileOpenFailed, "missing.asc"},
      {"input file is a folder",
       [&] {
         std::string output;
         Tarnwick::TSigners signers;
         return Tarnwick::DecodeData({*ours_}, kPassphrase, folder_ / "", true, output, false, signers, false);
       },
       Codes::kPGPError_FileOpenFailed, "folder"},
      {"missing signature file",
       [&] {
         Tarnwick::TSigners signers;
         return Tarnwick::VerifyDetached({*ours_}, "signed data", false, missing, true, signers);
       },
       Codes::kPGPError_FileOpenFailed, "missing.asc"},
      {"output folder missing",
       [&] {
         std::string output = noFolder;
         Tarnwick::TSigners signers;
         return Tarnwick::DecodeData({*ours_}, kPassphrase, folder_ / "message.asc", true, output, true, signers,
                                     false);
       },
       Codes::kPGPError_FileWriteFailed, "no-such-folder"},
      {"empty input",
       [&] {
         std::string output;
         return Tarnwick::EncodeData({*ours_}, "", false, output, false, {}, {}, true, false);
       },
       Codes::kPGPError_BadParams, "empty"},
      {"empty key text",
       [&] {
         Tarnwick::TPGPKeyInfoRec info;
         return Tarnwick::GetKeyInfo("", info);
       },
       Codes::kPGPError_BadParams, "empty"},
      {"NUL in a passphrase", [&] { return Decode(message, std::string("479\0x", 5)); },
       Codes::kPGPError_PassphraseHasNul, "NUL"},
      {"empty user ID",
       [&] {
         std::string pair;
         return Tarnwick::GenerateKeyPair(0, "", kPassphrase, pair, 1024, 1024);
       },
       Codes::kPGPError_BadParams, "user ID"},
      {"user ID change with a wrong passphrase",
       [&] {
         std::string pair = *ours_;
         return Tarnwick::ChangeUserID(pair, "wrong", "New name");
       },
       Codes::kPGPError_BadPassphrase, "passphrase"},
      {"signing with a wrong passphrase",
       [&] {
         std::string output;
         return Tarnwick::SignDetached(*ours_, "wrong", "data", false, output, false, true);
       },
       Codes::kPGPError_BadPassphrase, "passphrase"},
      {"changed data", [&] { return Verify("signed data, changed", signature); }, Codes::kPGPError_BadSignature,
       "signature"},
      {"signer not among the keys", [&] { return Verify("their data", Signature(*other_, "their data")); },
       Codes::kPGPError_PublicKeyNotFound, "key"},
      {"junk signature", [&] { return Verify("signed data", "not a signature"); }, Codes::kPGPError_CorruptData,
       "Corrupt"},
      {"a message where the signature belongs", [&] { return Verify("a message for us", message); },
       Codes::kPGPError_CorruptData, "Corrupt"},
  };
  for (const FailureCase& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(Decode(message)) << "a success before each case";
    ASSERT_EQ(Tarnwick::LastErrorCode(), 0);
    bool result = true;
    try {
      result = test.call();
    } catch (const Tarnwick::ESdkError& error) {
      EXPECT_EQ(error.Code(), test.code) << error.what();
      result = false;
    } catch (const Tarnwick::Exception&) {
      result = false;
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(Tarnwick::LastErrorCode(), test.code) << Tarnwick::LastErrorText();
    EXPECT_NE(Tarnwick::LastErrorText().find(test.word), std::string::npos) << Tarnwick::LastErrorText();
    EXPECT_EQ(Tarnwick::LastErrorText(), Tarnwick::LastErrorText()) << "asked twice, the same";
    EXPECT_FALSE(std::filesystem::exists(noFolder));
  }
  EXPECT_EQ(folder_.Count(), 1u) << "only the message file";

  ASSERT_TRUE(Decode(message));
  EXPECT_EQ(Tarnwick::LastErrorCode(), 0);
  EXPECT_EQ(Tarnwick::LastErrorText(), "");
}

// The text starts with the SDK's own text for the code.
TEST_F(Reasons, TextBeginsWithTheSdksTextForTheCode) {
  EXPECT_FALSE(Decode(Encoded(*ours_, "data", true), "wrong"));
  const std::string sdkText = PGP_SDK::GetSdkErrorText(Tarnwick::LastErrorCode());
  EXPECT_EQ(Tarnwick::LastErrorText().rfind(sdkText, 0), 0u) << Tarnwick::LastErrorText();
}

// Raised through RaiseSdkError: an ESdkError, which existing catches of
// Exception still take, with the code also left as the reason.
TEST_F(Reasons, RaisedErrorsCarryTheirCode) {
  try {
    Tarnwick::RaiseSdkError(Codes::kPGPError_BadPassphrase);
    FAIL() << "no exception";
  } catch (const Tarnwick::Exception& error) {
    const auto* sdkError = dynamic_cast<const Tarnwick::ESdkError*>(&error);
    ASSERT_NE(sdkError, nullptr);
    EXPECT_EQ(sdkError->Code(), Codes::kPGPError_BadPassphrase);
    EXPECT_EQ(error.Message(), PGP_SDK::GetSdkErrorText(Codes::kPGPError_BadPassphrase));
  }
  EXPECT_EQ(Tarnwick::LastErrorCode(), Codes::kPGPError_BadPassphrase);
}

// Each thread has its own reason: a failure on another thread leaves this
// thread's success as it was, and that thread's failure stays its own.
TEST_F(Reasons, EachThreadKeepsItsOwnReason) {
  const std::string message = Encoded(*ours_, "data", true);
  ASSERT_TRUE(Decode(message));
  SdkAbi::SdkError seenThere = 0;
  std::thread([&] {
    EXPECT_FALSE(Decode(message, "wrong"));
    seenThere = Tarnwick::LastErrorCode();
  }).join();
  EXPECT_EQ(seenThere, Codes::kPGPError_BadPassphrase);
  EXPECT_EQ(Tarnwick::LastErrorCode(), 0);

  EXPECT_FALSE(Decode("junk"));
  std::thread([&] { seenThere = Tarnwick::LastErrorCode(); }).join();
  EXPECT_EQ(seenThere, 0) << "a new thread has no reason yet";
  EXPECT_EQ(Tarnwick::LastErrorCode(), Codes::kPGPError_CorruptData);
}

}  // namespace
