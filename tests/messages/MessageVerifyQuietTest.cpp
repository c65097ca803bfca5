// Detached signatures by keys not given are told without a word on the
// standard error: the engine reads the block and tells those signatures as
// RNP tells them, leaving RNP the rest (which it does not print on). Each row
// is held against RNP judging the whole block, and against GnuPG's verdict
// with only the given keys.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"
#include "tests/support/engine/StderrCapture.h"

namespace MessageTesting {
namespace {

using KeyTesting::kDsaElGamal;
using KeyTesting::kEd25519;
using KeyTesting::kPassphrase;
using RnpChecksOnly = BulkRoadOff<TarnwickEngine::EnableEngineSignatureChecks>;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

void ExpectSameEvent(const EventSignatureData& engine, const EventSignatureData& rnp) {
  EXPECT_EQ(EventKeyID(engine), EventKeyID(rnp));
  EXPECT_TRUE(EventKeyIDPaddingIsZero(engine));
  EXPECT_EQ(engine.signingKey, rnp.signingKey);
  EXPECT_EQ(engine.checked, rnp.checked);
  EXPECT_EQ(engine.verified, rnp.verified);
  EXPECT_EQ(engine.keyRevoked, rnp.keyRevoked);
  EXPECT_EQ(engine.keyDisabled, rnp.keyDisabled);
  EXPECT_EQ(engine.keyExpired, rnp.keyExpired);
  EXPECT_EQ(engine.keyMeetsValidityThreshold, rnp.keyMeetsValidityThreshold);
  EXPECT_EQ(engine.keyValidity, rnp.keyValidity);
  EXPECT_EQ(engine.creationTime, rnp.creationTime);
  EXPECT_EQ(engine.hashAlgorithm, rnp.hashAlgorithm);
}

class MessageVerifyQuiet : public TestGnupg::HomeSuite<MessageTest> {
 protected:
  MessageVerifyQuiet() : HomeSuite("verify-quiet") {}
  void FillHome() override {
    for (const std::string& key : {KeyTesting::ReadKeyFile(kDsaElGamal.file), KeyTesting::ReadKeyFile(kEd25519.file),
                                   KeyTesting::ReadKeyFile(KeyTesting::kRsaSecret.file)}) {
      ASSERT_EQ(TestGnupg::WriteTo(home_.WithPassphrase(kPassphrase, "--import"), key), 0) << home_.Log();
    }
  }

  struct Case {
    const char* name;
    const std::string* data;
    std::string gpgOptions;  // who signs, and how
    KeySetRef given;
    std::string givenKeys;  // the same keys for GnuPG
    bool files;             // data and signature in files, else in buffers
    std::size_t signatures;
    std::size_t judged;  // told by the engine
  };

  // GnuPG signs; the signature checked with the engine telling what it can
  // prints nothing and gives what RNP's road gives, and GnuPG with only
  // the given keys agrees.
  void SignAndCompare(const Case& test) {
    const std::string dataFile = home_.File("data");
    const std::string signatureFile = home_.File("data.sig");
    WriteFile(dataFile, *test.data);
    const auto made = TestGnupg::ReadFrom(home_.WithPassphrase(
        kPassphrase, "--yes --output " + home_.QuotedFile("data.sig") + " " + test.gpgOptions + " --detach-sign " +
                         home_.QuotedFile("data")));
    ASSERT_EQ(made.exitCode, 0) << home_.Log();
    const std::string signature = ReadFile(signatureFile);

    const auto verify = [&] {
      if (!test.files) return VerifyBuffers(*test.data, signature, {KeysOf(test.given)});
      Decoded decoded;
      decoded.result = Decode({DetachedSig({InFile(dataFile)}), InFile(signatureFile), KeysOf(test.given),
                               RecordEvents(decoded.events)});
      return decoded;
    };
    const std::size_t judgedBefore = TarnwickEngine::EngineSignatureCheckCount();
    StderrCapture capture;
    const Decoded engine = verify();
    const std::string printed = capture.Text();
    const std::size_t judged = TarnwickEngine::EngineSignatureCheckCount() - judgedBefore;
    Decoded rnp;
    {
      const RnpChecksOnly rnpOnly;
      rnp = verify();
    }
    EXPECT_EQ(judged, test.judged);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(engine.result, 0);
    EXPECT_EQ(engine.result, rnp.result);
    ASSERT_EQ(engine.events.size(), test.signatures);
    ASSERT_EQ(rnp.events.size(), test.signatures);
    for (std::size_t at = 0; at < test.signatures; ++at) {
      SCOPED_TRACE(at);
      ExpectSameEvent(engine.events[at], rnp.events[at]);
    }

    // GnuPG with only the given keys: no key for the signatures told
    // unchecked, a good signature for the others.
    TestGnupg::Home verifier("verify-quiet-given");
    ASSERT_TRUE(verifier.Ready());
    ASSERT_EQ(TestGnupg::WriteTo(verifier.WithPassphrase(kPassphrase, "--import"), test.givenKeys),
              0)
        << verifier.Log();
    const auto verdict = TestGnupg::ReadFrom(
        verifier.Gpg("--trust-model always --status-fd 1 --verify '" + signatureFile + "' '" + dataFile + "'"));
    const std::string status = Upper(verdict.output);
    for (const EventSignatureData& event : engine.events) {
      const std::string line = (event.checked ? "[GNUPG:] GOODSIG " : "[GNUPG:] NO_PUBKEY ") + Upper(EventKeyID(event));
      EXPECT_NE(status.find(Upper(line)), std::string::npos) << line << "\n" << verdict.output;
    }
  }
};

TEST_P(MessageVerifyQuiet, UnknownSignersAreToldWithoutRnpPrinting) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef carol = Ed25519();
  const std::string text = TextData(9000);
  const std::string binary = RandomData(70000, 5);
  const std::string asAlice = std::string(" --local-user ") + kDsaElGamal.fingerprint;
  const std::string asCarol = std::string(" --local-user ") + kEd25519.fingerprint;
  const std::string asRita = std::string(" --local-user ") + KeyTesting::kRsaSecret.fingerprint;

  const std::string aliceKeys = KeyTesting::ReadKeyFile(kDsaElGamal.file);
  const std::string carolKeys = KeyTesting::ReadKeyFile(kEd25519.file);
  const Case cases[] = {
      {"text mode, by a key not given", &text, "--textmode" + asCarol, alice, aliceKeys, false, 1, 1},
      {"text mode, armored, files", &text, "--armor --textmode" + asCarol, alice, aliceKeys, true, 1, 1},
      {"binary, by a key not given", &binary, "--digest-algo SHA512" + asAlice, carol, carolKeys, false, 1, 1},
      {"binary, files, RSA signer not given", &binary, "--armor" + asRita, carol, carolKeys, true, 1, 1},
      {"one block: a good signature and one by a key not given", &binary, asAlice + asCarol, alice,
       aliceKeys, false, 2, 1},
      {"one block, armored files: an unknown signer first, then a good one", &text, "--armor" + asRita + asCarol,
       carol, carolKeys, true, 2, 1},
      {"one block, both signers unknown", &text, asAlice + asRita, carol, carolKeys, false, 2, 2},
      // Nothing to spare RNP: the whole block is its.
      {"a good signature alone", &binary, asCarol, carol, carolKeys, false, 1, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SignAndCompare(test);
  }
}

// A signing subkey GnuPG adds to Carol's key: its signature is told by the
// engine where Carol's key is not given, and left to RNP where her key with
// that subkey is.
TEST_P(MessageVerifyQuiet, SubkeySignatures) {
  const auto added = TestGnupg::ReadFrom(
      home_.WithPassphrase(kPassphrase, std::string("--quick-add-key ") + kEd25519.fingerprint + " ed25519 sign 0"));
  ASSERT_EQ(added.exitCode, 0) << home_.Log();
  const auto list = TestGnupg::ReadFrom(home_.Gpg(std::string("--with-colons --list-keys ") + kEd25519.fingerprint));
  const auto fingerprints = TestGnupg::Records(list.output, "fpr");
  ASSERT_EQ(fingerprints.size(), 3u) << list.output;  // primary, encryption subkey, the new one
  ASSERT_GT(fingerprints.back().size(), 9u);
  const std::string subkey = fingerprints.back()[9];
  const std::string carolKeys = TestGnupg::ReadFrom(home_.Gpg("--armor --export " + subkey)).output;
  const KeySetRef carol = Import(carolKeys);
  const KeySetRef alice = DsaElGamal();
  const std::string aliceKeys = KeyTesting::ReadKeyFile(kDsaElGamal.file);
  const std::string text = TextData(5000);
  const std::string bySubkey = "--local-user " + subkey + "!";
  const Case cases[] = {
      {"by a subkey of a key not given", &text, bySubkey, alice, aliceKeys, false, 1, 1},
      {"by a subkey of a key not given, armored files", &text, "--armor " + bySubkey, alice, aliceKeys, true, 1, 1},
      {"by a subkey of a key given", &text, bySubkey, carol, carolKeys, false, 1, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SignAndCompare(test);
  }
}

// A block the engine cannot read whole is RNP's, as it was: the same
// result on both roads, and nothing judged by the engine.
TEST_P(MessageVerifyQuiet, DamagedBlocksStayRnps) {
  const KeySetRef alice = DsaElGamal();
  const std::string data = TextData(4000);
  WriteFile(home_.File("data"), data);
  const auto sign = [&](const std::string& options) {
    const auto made = TestGnupg::ReadFrom(home_.WithPassphrase(
        kPassphrase, "--yes --output " + home_.QuotedFile("data.sig") + " " + options +
                         std::string(" --local-user ") + kEd25519.fingerprint + " --detach-sign " +
                         home_.QuotedFile("data")));
    EXPECT_EQ(made.exitCode, 0) << home_.Log();
    return ReadFile(home_.File("data.sig"));
  };
  const std::string binary = sign("");
  const std::string armored = sign("--armor");
  ASSERT_FALSE(binary.empty() || armored.empty());
  std::string badChecksum = armored;
  const std::size_t crc = badChecksum.rfind("\n=");
  ASSERT_NE(crc, std::string::npos);
  badChecksum[crc + 2] = badChecksum[crc + 2] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string signature;
  };
  const Case cases[] = {
      {"cut short", binary.substr(0, binary.size() - 1)},
      {"a user ID packet after the signature", binary + std::string("\xB4\x03" "abc")},
      {"a second armored block after the first", armored + armored},
      {"armor checksum changed", badChecksum},
      {"version 3 in place of 4", std::string(binary).replace(2, 1, "\x03")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::size_t judgedBefore = TarnwickEngine::EngineSignatureCheckCount();
    StderrCapture capture;  // RNP's words on these are not this test's
    const Decoded engine = VerifyBuffers(data, test.signature, {KeysOf(alice)});
    Decoded rnp;
    {
      const RnpChecksOnly rnpOnly;
      rnp = VerifyBuffers(data, test.signature, {KeysOf(alice)});
    }
    capture.Text();
    EXPECT_EQ(TarnwickEngine::EngineSignatureCheckCount(), judgedBefore);
    EXPECT_EQ(engine.result, rnp.result);
    ASSERT_EQ(engine.events.size(), rnp.events.size());
    for (std::size_t at = 0; at < engine.events.size(); ++at) ExpectSameEvent(engine.events[at], rnp.events[at]);
  }
}

INSTANTIATE_TEST_SUITE_P(SdkLibrary, MessageVerifyQuiet, ::testing::Values(Generation::KeySet), GenerationParamName);

}  // namespace
}  // namespace MessageTesting
