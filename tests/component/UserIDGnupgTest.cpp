// Binary key texts as gpg exports them, through the component and back to
// gpg: key information and a user ID change take them and give armour that
// gpg reads, with the expiry, subkey, preferences and passphrase of the key
// gpg made; messages go both ways with them. Skipped without gpg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "component/Tarnwick.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"

namespace {

using TestGnupg::Records;

constexpr const char* kPassphrase = "479";
constexpr const char* kRenamed = "Renamed <renamed@example.org>";

std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

struct KeyCase {
  const char* name;
  const char* primary;  // gpg --quick-gen-key algorithm
  const char* subkey;   // gpg --quick-add-key algorithm
  friend std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }
};

// What gpg lists of the one key in a home: fingerprints, expiry, user IDs and
// the first user ID's preferences.
struct Listing {
  std::string fingerprint;
  std::string subkeyFingerprint;
  std::string expiry;
  std::vector<std::string> userIDs;
  std::string preferences;
};

Listing ListOf(const TestGnupg::Home& home) {
  const std::string listing = TestGnupg::ReadFrom(home.Gpg("--with-colons --fixed-list-mode --list-keys")).output;
  Listing out;
  const auto fingerprints = Records(listing, "fpr");
  if (fingerprints.size() != 2 || Records(listing, "pub").size() != 1) return out;
  out.fingerprint = fingerprints[0].at(9);
  out.subkeyFingerprint = fingerprints[1].at(9);
  out.expiry = Records(listing, "pub").at(0).at(6);
  for (const auto& uid : Records(listing, "uid")) out.userIDs.push_back(uid.at(9));
  const std::string edit =
      TestGnupg::ReadFrom(home.Gpg("--command-fd 0 --with-colons --edit-key " + out.fingerprint) + " < /dev/null")
          .output;
  const auto uids = Records(edit, "uid");
  if (!uids.empty() && uids[0].size() > 12) out.preferences = uids[0][12];
  return out;
}

class GnupgBinaryKeys : public TestGnupg::HomeSuite<testing::TestWithParam<KeyCase>> {
 protected:
  GnupgBinaryKeys() : HomeSuite("component-binary-keys") {}
  static void SetUpTestSuite() { Tarnwick::ComponentStartup(); }
  static void TearDownTestSuite() { Tarnwick::ComponentShutdown(); }

  // gpg decrypts the message in its home with the passphrase.
  static std::string GpgDecrypts(const TestGnupg::Home& home, const std::string& message) {
    std::ofstream(home.File("in.asc"), std::ios::binary) << message;
    std::remove(home.File("out.txt").c_str());
    const auto run = TestGnupg::ReadFrom(home.WithPassphrase(
        kPassphrase, "--status-fd 1 --output " + home.QuotedFile("out.txt") + " --decrypt " + home.QuotedFile("in.asc")));
    EXPECT_TRUE(TestGnupg::HasStatus(run.output, "DECRYPTION_OKAY")) << run.output << home.Log();
    return TestGnupg::ReadFile(home.File("out.txt"));
  }

  // gpg encrypts the data to the fingerprint, armoured.
  static std::string GpgEncrypts(const TestGnupg::Home& home, const std::string& fingerprint, const std::string& data) {
    std::ofstream(home.File("plain.txt"), std::ios::binary) << data;
    std::remove(home.File("theirs.asc").c_str());
    EXPECT_TRUE(TestGnupg::Run(home.Gpg("--trust-model always --armor --recipient " + fingerprint + " --output " +
                                        home.QuotedFile("theirs.asc") + " --encrypt " + home.QuotedFile("plain.txt"))))
        << home.Log();
    return TestGnupg::ReadFile(home.File("theirs.asc"));
  }

  static std::string OurDecode(const std::string& keyPair, const std::string& message) {
    std::string decoded;
    Tarnwick::TSigners signers;
    EXPECT_TRUE(Tarnwick::DecodeData({keyPair}, kPassphrase, message, false, decoded, false, signers, false))
        << Tarnwick::LastErrorText();
    return decoded;
  }

  static std::string OurEncode(const std::string& key, const std::string& data) {
    std::string message;
    EXPECT_TRUE(Tarnwick::EncodeData({key}, data, false, message, false, {}, {}, true, false))
        << Tarnwick::LastErrorText();
    return message;
  }
};

TEST_P(GnupgBinaryKeys, AreTakenAndGivenBackAsArmourGpgReads) {
  ASSERT_TRUE(TestGnupg::Run(home_.WithPassphrase(
      kPassphrase, std::string("--quick-gen-key 'Stored <stored@example.org>' ") + GetParam().primary + " default 2y")))
      << home_.Log();
  const std::string fingerprint =
      Records(TestGnupg::ReadFrom(home_.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
  ASSERT_TRUE(TestGnupg::Run(home_.WithPassphrase(
      kPassphrase, "--quick-add-key " + fingerprint + " " + GetParam().subkey + " encr 2y")))
      << home_.Log();
  const Listing original = ListOf(home_);
  ASSERT_EQ(original.fingerprint, fingerprint);
  ASSERT_FALSE(original.expiry.empty());
  const std::string secret =
      TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--export-secret-keys " + fingerprint)).output;
  const std::string open = TestGnupg::ReadFrom(home_.Gpg("--export " + fingerprint)).output;
  ASSERT_FALSE(secret.empty());
  ASSERT_FALSE(open.empty());
  ASSERT_NE(static_cast<unsigned char>(secret[0]) & 0x80, 0) << "gpg gave no binary packets";

  // Key information on gpg's binary texts: the key gpg lists, exports in armour gpg reads.
  for (const auto& [text, isSecret] : {std::pair{secret, true}, std::pair{open, false}}) {
    SCOPED_TRACE(isSecret ? "secret" : "public");
    Tarnwick::TPGPKeyInfoRec info;
    ASSERT_TRUE(Tarnwick::GetKeyInfo(text, info)) << Tarnwick::LastErrorText();
    EXPECT_EQ(WithoutSpaces(info.Fingerprint), fingerprint);
    EXPECT_EQ(info.IsSecret, isSecret);
    EXPECT_TRUE(info.HasExpiration);
    const std::string& exported = isSecret ? info.PrivateKeyExport : info.PublicKeyExport;
    EXPECT_EQ(exported.rfind(isSecret ? "-----BEGIN PGP PRIVATE KEY BLOCK-----\n" : "-----BEGIN PGP PUBLIC KEY BLOCK-----\n",
                             0),
              0u);
    TestGnupg::Home reader("component-binary-keys");
    ASSERT_EQ(TestGnupg::WriteTo(reader.WithPassphrase(kPassphrase, "--import"), exported), 0) << reader.Log();
    const Listing read = ListOf(reader);
    EXPECT_EQ(read.fingerprint, fingerprint);
    EXPECT_EQ(read.subkeyFingerprint, original.subkeyFingerprint);
  }

  // Messages with the binary texts, both ways.
  EXPECT_EQ(GpgDecrypts(home_, OurEncode(open, "to gpg's binary key\n")), "to gpg's binary key\n");
  EXPECT_EQ(OurDecode(secret, GpgEncrypts(home_, fingerprint, "from gpg\n")), "from gpg\n");

  // Renamed from the binary secret text: armour, and to gpg the same key
  // under the new name alone, with its expiry, subkey and preferences, opened
  // by the same passphrase.
  std::string renamed = secret;
  ASSERT_TRUE(Tarnwick::ChangeUserID(renamed, kPassphrase, kRenamed)) << Tarnwick::LastErrorText();
  EXPECT_EQ(renamed.rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----\n", 0), 0u);
  TestGnupg::Home renamedHome("component-binary-keys");
  ASSERT_EQ(TestGnupg::WriteTo(renamedHome.WithPassphrase(kPassphrase, "--import"), renamed), 0) << renamedHome.Log();
  const Listing after = ListOf(renamedHome);
  EXPECT_EQ(after.fingerprint, fingerprint);
  EXPECT_EQ(after.subkeyFingerprint, original.subkeyFingerprint);
  EXPECT_EQ(after.expiry, original.expiry);
  EXPECT_EQ(after.userIDs, std::vector<std::string>{kRenamed});
  EXPECT_EQ(after.preferences, original.preferences);
  EXPECT_EQ(GpgDecrypts(renamedHome, OurEncode(renamed, "to the renamed key\n")), "to the renamed key\n");
  EXPECT_EQ(OurDecode(renamed, GpgEncrypts(home_, fingerprint, "from gpg again\n")), "from gpg again\n");
}

// gpg's binary secret text cut short: nothing described, nothing renamed.
TEST_P(GnupgBinaryKeys, CutBinaryTextsChangeNothing) {
  ASSERT_TRUE(TestGnupg::Run(home_.WithPassphrase(
      kPassphrase, std::string("--quick-gen-key 'Cut <cut@example.org>' ") + GetParam().primary + " default never")))
      << home_.Log();
  const std::string secret = TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--export-secret-keys")).output;
  ASSERT_GT(secret.size(), 2u);
  for (const std::string& cut : {secret.substr(0, secret.size() - 1), secret.substr(0, secret.size() / 2)}) {
    SCOPED_TRACE(cut.size());
    Tarnwick::TPGPKeyInfoRec info;
    bool described = true;
    try {
      described = Tarnwick::GetKeyInfo(cut, info);
    } catch (const Tarnwick::Exception&) {
      described = false;
    }
    EXPECT_FALSE(described);
    EXPECT_TRUE(info.Fingerprint.empty());
    EXPECT_FALSE(Tarnwick::LastErrorText().empty());
    std::string keyPair = cut;
    bool changed = true;
    try {
      changed = Tarnwick::ChangeUserID(keyPair, kPassphrase, kRenamed);
    } catch (const Tarnwick::Exception&) {
      changed = false;
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(keyPair, cut);
    EXPECT_FALSE(Tarnwick::LastErrorText().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, GnupgBinaryKeys,
                         testing::Values(KeyCase{"rsa", "rsa2048", "rsa2048"},
                                         KeyCase{"ed25519", "ed25519", "cv25519"}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
