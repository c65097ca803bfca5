// Messages between the component and GnuPG, both ways: what we encrypt and
// sign, gpg decrypts and verifies, and what gpg encrypts and signs, we decode
// and verify, for keys of every algorithm gpg makes. Skipped without gpg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>
#include <string>

#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "tests/support/Gnupg.h"

namespace {

using TestGnupg::Records;

// One passphrase for our pair and for gpg's own keys, which lets Gpg() below run a command without
// being told whose key it opens.
constexpr const char* kPassphrase = "479";

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// One GnuPG home for the program: our key pair imported, and one key pair of
// gpg's own per algorithm, each exported for the component.
class GnupgMessages : public testing::Test {
 protected:
  struct GpgKey {
    std::string userID, fingerprint, publicKey, secretKey;
  };

  // Order matters: the component has to run before it makes our pair, and the pair has to be in
  // the home before gpg can decrypt with it. Without gpg the function returns early and leaves the
  // pointers null, which SetUp turns into a skip.
  static void SetUpTestSuite() {
    Tarnwick::ComponentStartup();
    if (!TestGnupg::Available()) return;
    home_ = new TestGnupg::Home("component-messages");
    ours_ = new std::string;
    Tarnwick::GenerateKeyPair(0, "321", kPassphrase, *ours_, 1024, 2048);
    TestGnupg::WriteTo(home_->WithPassphrase(kPassphrase, "--import"), *ours_);
    keys_ = new std::map<std::string, GpgKey>;
    for (const auto& [name, primary, subkey] : {std::tuple{"dsa", "dsa1024", "elg2048"},
                                               std::tuple{"rsa", "rsa2048", "rsa2048"},
                                               std::tuple{"ed25519", "ed25519", "cv25519"}}) {
      (*keys_)[name] = MakeGpgKey(name, primary, subkey);
    }
  }
  // The tests of this fixture and those of GpgPeers are separate suites that run the same setup
  // and share these static members, so the pointers go back to null for the next one. Deleting
  // null does nothing, which covers a run without gpg.
  static void TearDownTestSuite() {
    delete keys_;
    delete ours_;
    delete home_;
    keys_ = nullptr;
    ours_ = nullptr;
    home_ = nullptr;
    Tarnwick::ComponentShutdown();
  }
  // GTEST_SKIP returns from the function, so ours_ is not touched while it is null. An empty text
  // here means the suite's setup did not get our pair made.
  void SetUp() override {
    if (home_ == nullptr) GTEST_SKIP() << "gpg is not on PATH";
    ASSERT_FALSE(ours_->empty());
  }

  // The subkey command needs the fingerprint, and the exports come last so that both texts include
  // the subkey. The first command makes a primary key only, because it names an algorithm.
  static GpgKey MakeGpgKey(const std::string& name, const std::string& primary, const std::string& subkey) {
    GpgKey key;
    key.userID = "Peer " + name + " <" + name + "@example.org>";
    TestGnupg::Run(home_->WithPassphrase(kPassphrase, "--quick-gen-key '" + key.userID + "' " + primary +
                                                          " default never"));
    // Listed by user ID, because the home already holds our pair and the keys made before; at(0)
    // throws if gpg made no such key.
    const std::string listing = TestGnupg::ReadFrom(home_->Gpg("--with-colons --list-keys '" + key.userID + "'")).output;
    key.fingerprint = Records(listing, "fpr").at(0).at(9);
    TestGnupg::Run(home_->WithPassphrase(kPassphrase, "--quick-add-key " + key.fingerprint + " " + subkey + " encr never"));
    key.publicKey = TestGnupg::ReadFrom(home_->Gpg("--armor --export " + key.fingerprint)).output;
    key.secretKey =
        TestGnupg::ReadFrom(home_->WithPassphrase(kPassphrase, "--armor --export-secret-keys " + key.fingerprint)).output;
    return key;
  }

  // gpg's output for the input file, as the given command makes it.
  static std::string Gpg(const std::string& arguments, const std::string& input) {
    TestGnupg::WriteTo("cat > " + home_->QuotedFile("input"), input);
    const std::string outputFile = home_->File("output");
    // Removes the last call's result: gpg does not overwrite an existing file unless told to, and
    // after a failed command the old text would be taken for the new.
    std::remove(outputFile.c_str());
    // The arguments have to end with a command such as --decrypt, since the input file's name is
    // put right after them. Input and output have the same two names in each call, so a result
    // lives on only in the returned string.
    TestGnupg::Run(home_->WithPassphrase(kPassphrase, "--output " + home_->QuotedFile("output") + " " + arguments +
                                                          " " + home_->QuotedFile("input")));
    return TestGnupg::ReadFile(outputFile);
  }

  static TestGnupg::Home* home_;
  static std::string* ours_;
  static std::map<std::string, GpgKey>* keys_;
};

TestGnupg::Home* GnupgMessages::home_ = nullptr;
std::string* GnupgMessages::ours_ = nullptr;
std::map<std::string, GnupgMessages::GpgKey>* GnupgMessages::keys_ = nullptr;

TEST_F(GnupgMessages, GpgDecryptsWhatWeEncryptAndSign) {
  const std::string data = "To GnuPG\nwith love\n";
  for (const bool armor : {true, false}) {
    for (const bool sign : {false, true}) {
      SCOPED_TRACE(testing::Message() << (armor ? "armored" : "binary") << (sign ? ", signed" : ""));
      std::string message;
      // The list of signers and the list of passphrases go together: one entry each when signing,
      // both empty otherwise.
      ASSERT_TRUE(Tarnwick::EncodeData({*ours_}, data, false, message, false, sign ? std::vector{*ours_}
                                                                                        : std::vector<std::string>{},
                                       sign ? std::vector<std::string>{kPassphrase} : std::vector<std::string>{},
                                       armor, false));
      // gpg opens the message with our pair, imported during setup, and tells armor from binary by
      // itself.
      EXPECT_EQ(Gpg("--decrypt", message), data) << home_->Log();
    }
  }
}

TEST_F(GnupgMessages, GpgVerifiesOurDetachedSignatures) {
  const std::string data = "signed by us";
  for (const bool armor : {true, false}) {
    std::string signature;
    ASSERT_TRUE(Tarnwick::SignDetached(*ours_, kPassphrase, data, false, signature, false, armor));
    TestGnupg::WriteTo("cat > " + home_->QuotedFile("data"), data);
    TestGnupg::WriteTo("cat > " + home_->QuotedFile("data.sig"), signature);
    // --verify takes the signature first and the data second. The status lines come back on
    // standard output, and GOODSIG among them means the signature holds for a key in the home.
    const auto status = TestGnupg::ReadFrom(
        home_->Gpg("--status-fd 1 --verify " + home_->QuotedFile("data.sig") + " " + home_->QuotedFile("data")));
    EXPECT_TRUE(TestGnupg::HasStatus(status.output, "GOODSIG")) << status.output << home_->Log();
  }
}

class GpgPeers : public GnupgMessages, public testing::WithParamInterface<const char*> {
 protected:
  // The parameter is a name in the map filled during setup; at() throws for one that is not there.
  const GpgKey& Peer() const { return keys_->at(GetParam()); }
};

TEST_P(GpgPeers, WeDecodeWhatGpgEncryptsAndSigns) {
  const std::string data = "From GnuPG";
  // The second round makes gpg use CAST5 whatever the recipient's preferences say, a cipher with
  // 8-byte blocks where AES has 16.
  for (const char* cipher : {"", "--cipher-algo CAST5 "}) {
    SCOPED_TRACE(cipher);
    // gpg finds our pair by its user ID, 321. The trust model option is needed because no trust
    // was assigned to the imported key.
    const std::string message =
        Gpg(std::string("--armor --trust-model always --digest-algo SHA256 ") + cipher + "--local-user " +
                Peer().fingerprint +
                " --recipient 321 --sign --encrypt",
            data);
    ASSERT_FALSE(message.empty()) << home_->Log();
    std::string decoded;
    Tarnwick::TSigners signers;
    // Two keys with two jobs: our pair opens the message, with the passphrase, and the peer's
    // public key checks its signature.
    ASSERT_TRUE(Tarnwick::DecodeData({*ours_, Peer().publicKey}, kPassphrase, message, false, decoded, false,
                                     signers, false));
    EXPECT_EQ(decoded, data);
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(signers[0].Status, 1);
    EXPECT_EQ(WithoutSpaces(signers[0].Fingerprint), Peer().fingerprint);
    EXPECT_EQ(signers[0].UserID, Peer().userID);
  }
}

TEST_P(GpgPeers, WeVerifyGpgsDetachedSignatures) {
  const std::string data = "signed by gpg";
  // gpg signs with SHA-1 for a DSA-1024 key unless told otherwise; see below.
  const std::string signature =
      Gpg("--armor --digest-algo SHA256 --local-user " + Peer().fingerprint + " --detach-sign", data);
  ASSERT_FALSE(signature.empty()) << home_->Log();
  Tarnwick::TSigners signers;
  EXPECT_TRUE(Tarnwick::VerifyDetached({Peer().publicKey}, data, false, signature, false, signers));
  ASSERT_EQ(signers.size(), 1u);
  EXPECT_EQ(signers[0].Status, 1);
  // One more byte of data has to spoil the same signature that was good just above.
  EXPECT_FALSE(Tarnwick::VerifyDetached({Peer().publicKey}, data + ".", false, signature, false, signers));
}

TEST_P(GpgPeers, GpgKeysServeAsOurRecipientsAndSigners) {
  const std::string data = "to and from a gpg key";
  std::string message;
  // The peer's key plays both parts, public text for the recipient and secret text for the signer.
  // Below, the secret text alone serves DecodeData both to decrypt and to check the signature.
  ASSERT_TRUE(Tarnwick::EncodeData({Peer().publicKey}, data, false, message, false, {Peer().secretKey},
                                   {kPassphrase}, true, false));
  EXPECT_EQ(Gpg("--decrypt", message), data) << home_->Log();
  std::string decoded;
  Tarnwick::TSigners signers;
  ASSERT_TRUE(
      Tarnwick::DecodeData({Peer().secretKey}, kPassphrase, message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, data);
  ASSERT_EQ(signers.size(), 1u);
  EXPECT_EQ(signers[0].Status, 1);
}

// GnuPG 2.2 accepts SHA-1 signatures over data and signs with SHA-1 for a
// DSA-1024 key such as ours unless told otherwise: we accept them as well,
// detached and inside an encrypted message, and tell the hash with the signer.
// MD5 stays refused, by gpg and by us.
TEST_F(GnupgMessages, SignaturesAreCheckedAsGpgChecksThemAndTellTheirHash) {
  const std::string data = "signed by gpg with a hash of its choice or ours";
  Tarnwick::TPGPKeyInfoRec info;
  // gpg is told by fingerprint which key signs, and setup keeps our pair only as text, so the
  // component is asked for it.
  ASSERT_TRUE(Tarnwick::GetKeyInfo(*ours_, info));
  const std::string ourKey = WithoutSpaces(info.Fingerprint);
  const GpgKey& rsa = keys_->at("rsa");
  // One signature to make and the verdict both sides must reach on it. Arguments end with a space,
  // as the command is put together by plain concatenation.
  struct Case {
    const char* name;
    std::string signer;
    std::string signerKeyText;
    const char* arguments;
    bool good;
    std::int32_t hash;  // OpenPGP number: 1 MD5, 2 SHA-1, 8 SHA-256
  };
  const Case cases[] = {
      {"our DSA-1024 key, gpg's choice of hash", ourKey, *ours_, "", true, 2},
      {"our DSA-1024 key, SHA-1", ourKey, *ours_, "--digest-algo SHA1 ", true, 2},
      {"our DSA-1024 key, SHA-256", ourKey, *ours_, "--digest-algo SHA256 ", true, 8},
      {"gpg's RSA key, SHA-1", rsa.fingerprint, rsa.publicKey, "--digest-algo SHA1 ", true, 2},
      {"gpg's RSA key, MD5", rsa.fingerprint, rsa.publicKey, "--allow-weak-digest-algos --digest-algo MD5 ", false, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string signature =
        Gpg(std::string("--armor ") + test.arguments + "--local-user " + test.signer + " --detach-sign", data);
    ASSERT_FALSE(signature.empty()) << home_->Log();
    TestGnupg::WriteTo("cat > " + home_->QuotedFile("data"), data);
    TestGnupg::WriteTo("cat > " + home_->QuotedFile("data.sig"), signature);
    const auto gpgCheck = TestGnupg::ReadFrom(
        home_->Gpg("--status-fd 1 --verify " + home_->QuotedFile("data.sig") + " " + home_->QuotedFile("data")));
    // The expected verdict is held against gpg first, so the component is then measured by a value
    // gpg has confirmed.
    EXPECT_EQ(TestGnupg::HasStatus(gpgCheck.output, "GOODSIG"), test.good) << gpgCheck.output;

    Tarnwick::TSigners signers;
    EXPECT_EQ(Tarnwick::VerifyDetached({test.signerKeyText}, data, false, signature, false, signers), test.good);
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(signers[0].Status, test.good ? 1 : 2);
    EXPECT_EQ(signers[0].HashAlgorithm, test.hash);
    // Emptied between calls, so that records of an earlier check cannot be counted with those of a
    // later one.
    signers.clear();
    EXPECT_FALSE(Tarnwick::VerifyDetached({test.signerKeyText}, data + ".", false, signature, false, signers));

    const std::string message =
        Gpg(std::string("--armor --trust-model always ") + test.arguments + "--local-user " + test.signer +
                " --recipient " + ourKey + " --sign --encrypt",
            data);
    ASSERT_FALSE(message.empty()) << home_->Log();
    std::string decoded;
    signers.clear();
    // True even for the MD5 case: the return value tells that the message was decrypted, and the
    // refused signature shows in the signer's record, where Status is 2. A caller has to look at
    // both.
    ASSERT_TRUE(Tarnwick::DecodeData({*ours_, test.signerKeyText}, kPassphrase, message, false, decoded, false,
                                     signers, false));
    EXPECT_EQ(decoded, data);
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(signers[0].Status, test.good ? 1 : 2);
    EXPECT_EQ(signers[0].HashAlgorithm, test.hash);
    EXPECT_EQ(WithoutSpaces(signers[0].Fingerprint), test.signer);
  }
}

// When gpg says a signature was made: the "created" field of its packet.
std::uint32_t SignatureCreated(const TestGnupg::Home& home, const std::string& signature) {
  TestGnupg::WriteTo("cat > " + home.QuotedFile("created.sig"), signature);
  const std::string packets = TestGnupg::ReadFrom(home.Gpg("--list-packets " + home.QuotedFile("created.sig"))).output;
  const std::size_t at = packets.find(", created ");
  // ", created " is 10 characters long, so the number starts at at + 10, and stoul stops at the
  // first character that is no digit: ", created 1735693200, " gives 1735693200. Without the field
  // the answer is 0.
  return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(packets.substr(at + 10)));
}

// What the signer records tell beyond "verified or not": why not, when the
// signature was made, and whether its hash is weak; the reason of a failed
// detached check follows the first signature's problem.
TEST_F(GnupgMessages, SignerRecordsTellWhyWhenAndHowWeak) {
  const std::string data = "signed by gpg, looked at closely";
  const GpgKey& rsa = keys_->at("rsa");
  // A key of the test's own, signed with an hour after it was made, then
  // revoked: gpg's revocation for it dates from its making.
  TestGnupg::Home own("component-signers");
  ASSERT_TRUE(TestGnupg::Run(own.WithPassphrase(
      kPassphrase, "--faked-system-time 20250101T000000! --quick-gen-key 'Soon <soon@example.org>' ed25519 default never")))
      << own.Log();
  const std::string ownFingerprint =
      Records(TestGnupg::ReadFrom(own.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
  TestGnupg::WriteTo("cat > " + own.QuotedFile("data"), data);
  TestGnupg::Run(own.WithPassphrase(kPassphrase, "--faked-system-time 20250101T010000! --armor --output " +
                                                     own.QuotedFile("data.sig") + " --detach-sign " +
                                                     own.QuotedFile("data")));
  const std::string ownSignature = TestGnupg::ReadFile(own.File("data.sig"));
  ASSERT_FALSE(ownSignature.empty()) << own.Log();
  std::string revocation = TestGnupg::ReadFile(own.File("openpgp-revocs.d/" + ownFingerprint + ".rev"));
  // gpg puts a colon before the armor lines of a stored revocation; taking it out from behind each
  // line break makes the text importable. The search resumes at the same line break, which no
  // longer matches.
  for (std::size_t at = revocation.find("\n:"); at != std::string::npos; at = revocation.find("\n:", at)) {
    revocation.erase(at + 1, 1);
  }
  ASSERT_EQ(TestGnupg::WriteTo(own.Gpg("--import"), revocation), 0) << own.Log();
  const std::string revokedKey = TestGnupg::ReadFrom(own.Gpg("--armor --export " + ownFingerprint)).output;

  const auto gpgSignature = [&](const char* arguments) {
    return Gpg(std::string("--armor ") + arguments + "--local-user " + rsa.fingerprint + " --detach-sign", data);
  };
  struct Case {
    const char* name;
    std::string signature;
    std::string keyText;
    std::string signedData;
    // The problem and the weak hash are told apart: a SHA-1 signature has a weak hash and no
    // problem, an MD5 signature has both.
    Tarnwick::TSignatureProblem problem;
    bool weakHash;
    SdkAbi::SdkError code;  // of the detached check
  };
  // One signature serves three cases, so between them only the data or the keys differ: as made,
  // with a dot added to the data, and checked against our pair, which is not the signer.
  const std::string sha256 = gpgSignature("--digest-algo SHA256 ");
  const Case cases[] = {
      {"good, SHA-256", sha256, rsa.publicKey, data, Tarnwick::TSignatureProblem::None, false, 0},
      {"good, SHA-1", gpgSignature("--digest-algo SHA1 "), rsa.publicKey, data, Tarnwick::TSignatureProblem::None,
       true, 0},
      {"MD5", gpgSignature("--allow-weak-digest-algos --digest-algo MD5 "), rsa.publicKey, data,
       Tarnwick::TSignatureProblem::WeakHash, true, TarnwickEngine::kPGPError_UnsupportedAlgorithm},
      {"changed data", sha256, rsa.publicKey, data + ".", Tarnwick::TSignatureProblem::BadSignature, false,
       TarnwickEngine::kPGPError_BadSignature},
      {"signer not among the keys", sha256, *ours_, data, Tarnwick::TSignatureProblem::UnknownKey, false,
       TarnwickEngine::kPGPError_PublicKeyNotFound},
      {"signer's key revoked since", ownSignature, revokedKey, data, Tarnwick::TSignatureProblem::KeyRevoked, false,
       TarnwickEngine::kPGPError_KeyUnusable},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_FALSE(test.signature.empty()) << home_->Log();
    Tarnwick::TSigners signers;
    EXPECT_EQ(Tarnwick::VerifyDetached({test.keyText}, test.signedData, false, test.signature, false, signers),
              test.code == 0);
    // Read right after the check, before another call into the component; a signature that holds
    // is expected to leave 0.
    EXPECT_EQ(Tarnwick::LastErrorCode(), test.code) << Tarnwick::LastErrorText();
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(signers[0].Problem, test.problem);
    EXPECT_EQ(signers[0].Status, test.problem == Tarnwick::TSignatureProblem::None ? 1 : 2);
    EXPECT_EQ(signers[0].HasWeakHash(), test.weakHash) << signers[0].HashAlgorithm;
    // Listing the packet needs no key, so home_ can also date the signature made in the other
    // home.
    EXPECT_EQ(signers[0].CreationTime, SignatureCreated(*home_, test.signature));
    // SignatureCreated answers 0 when it finds no date, so two zeros must not pass for agreement.
    EXPECT_NE(signers[0].CreationTime, 0u);
  }
}

// These names have to match the ones setup files the keys under in keys_.
INSTANTIATE_TEST_SUITE_P(Algorithms, GpgPeers, testing::Values("dsa", "rsa", "ed25519"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
