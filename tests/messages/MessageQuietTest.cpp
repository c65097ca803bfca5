// The failures a user meets say nothing on the program's standard error:
// the engine reports them by code, and finds the cause itself before RNP
// would print it. Rows marked loud still reach RNP, which prints its own
// diagnostics on the standard error (RNP 0.16 has no switch for them); the
// row names the message RNP prints, and only its code is checked.
#include <functional>
#include <string>
#include <vector>

#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"
#include "tests/support/engine/StderrCapture.h"

namespace MessageTesting {
namespace {

namespace Codes = TarnwickEngine;

class MessageQuiet : public MessageTest {};

TEST_P(MessageQuiet, FailuresPrintNothing) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(30000);
  const std::string toAlice = EncodeBuffer(data, {EncryptTo(alice)}).data;
  const std::string toRita = EncodeBuffer(data, {EncryptTo(rita), Compression(false)}).data;
  const std::string toCarol = EncodeBuffer(data, {EncryptTo(carol), Compression(false)}).data;
  const std::string toCarolArmored = EncodeBuffer(data, {EncryptTo(carol), Armor()}).data;
  ASSERT_FALSE(toAlice.empty() || toRita.empty() || toCarol.empty() || toCarolArmored.empty());
  // Inputs outlive the calls that read them.
  const std::string changedToRita = Flipped(toRita, toRita.size() / 2);
  const std::string changedToCarol = Flipped(toCarol, toCarol.size() / 2);
  const std::string halfToCarol = toCarol.substr(0, toCarol.size() / 2);
  const std::string halfArmored = toCarolArmored.substr(0, toCarolArmored.size() / 2);
  const std::string junk = RandomData(3000);
  const std::string junkText = "this is not a message\n";

  struct Case {
    const char* name;
    std::function<SdkError()> call;
    SdkError expected;
    const char* loud = nullptr;  // what RNP still prints
  };
  const auto decode = [&](const std::string& message, KeySetRef keys, const char* passphrase) {
    return DecodeBuffer(message, {KeysOf(keys), Passphrase(passphrase)}).result;
  };
  const std::vector<Case> cases = {
      {"wrong passphrase", [&] { return decode(toAlice, alice, "wrong"); }, Codes::kPGPError_BadPassphrase,
       "failed to obtain decrypting key or password"},
      {"wrong passphrase, decrypted in bulk", [&] { return decode(toRita, rita, "wrong"); },
       Codes::kPGPError_BadPassphrase, "failed to obtain decrypting key or password"},
      {"message for another key", [&] { return decode(toRita, carol, KeyTesting::kPassphrase); },
       Codes::kPGPError_SecretKeyNotFound, "failed to obtain decrypting key or password"},
      {"message changed, decrypted in bulk", [&] { return decode(changedToRita, rita, KeyTesting::kPassphrase); },
       Codes::kPGPError_IntegrityCheckFailed, "mdc hash check failed"},
      {"message changed, decrypted by RNP", [&] { return decode(changedToCarol, carol, KeyTesting::kPassphrase); },
       Codes::kPGPError_IntegrityCheckFailed, "mdc hash check failed"},
      {"message cut short", [&] { return decode(halfToCarol, carol, "x"); }, Codes::kPGPError_CorruptData,
       "not an OpenPGP data provided"},
      {"armored message cut short", [&] { return decode(halfArmored, carol, "x"); }, Codes::kPGPError_CorruptData,
       "not an OpenPGP data provided"},
      {"junk bytes", [&] { return decode(junk, carol, "x"); }, Codes::kPGPError_CorruptData,
       "not an OpenPGP data provided"},
      {"junk text", [&] { return decode(junkText, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"junk signature", [&] { return VerifyBuffers(data, junk, {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData, "not an OpenPGP data provided"},
      {"junk text as a signature", [&] { return VerifyBuffers(data, junkText, {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData},
      {"junk key text",
       [&] {
         KeySetRef set = nullptr;
         return TryImport("-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nnot a key\n-----END PGP PUBLIC KEY BLOCK-----\n",
                          &set);
       },
       Codes::kPGPError_NotKeyData},
      {"junk bytes as a key",
       [&] {
         KeySetRef set = nullptr;
         return TryImport(junk, &set);
       },
       Codes::kPGPError_NotKeyData},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    StderrCapture capture;
    const SdkError result = test.call();
    const std::string printed = capture.Text();
    EXPECT_EQ(result, test.expected);
    if (test.loud == nullptr) {
      EXPECT_EQ(printed, "");
    }
  }
}

// A signature with a hash that is no longer trusted (SHA-1, as GnuPG makes
// for DSA-1024) is reported through its event, not on the standard error.
TEST_P(MessageQuiet, WeakHashSignaturePrintsNothing) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
  TestGnupg::Home home("quiet");
  ASSERT_TRUE(home.Ready());
  ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(KeyTesting::kPassphrase, "--import"),
                               KeyTesting::ReadKeyFile(KeyTesting::kDsaElGamal.file)),
            0)
      << home.Log();
  const std::string data = TextData(1000);
  WriteFile(home.File("data"), data);
  ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(
      KeyTesting::kPassphrase, std::string("--digest-algo SHA1 --local-user ") + KeyTesting::kDsaElGamal.fingerprint +
                                   " --output " + home.QuotedFile("data.sig") + " --detach-sign " +
                                   home.QuotedFile("data"))))
      << home.Log();
  const std::string signature = ReadFile(home.File("data.sig"));
  const KeySetRef alice = DsaElGamal();
  StderrCapture capture;
  const Decoded checked = VerifyBuffers(data, signature, {KeysOf(alice)});
  const std::string printed = capture.Text();
  EXPECT_EQ(checked.result, 0);
  ASSERT_EQ(checked.events.size(), 1u);
  EXPECT_EQ(checked.events[0].hashAlgorithm, 2);
  EXPECT_EQ(printed, "");
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageQuiet);

}  // namespace
}  // namespace MessageTesting
