// Secret-key protection with GnuPG as the peer, both ways: what is protected
// here GnuPG imports with the passphrase and uses, and what GnuPG exports
// opens here. Skipped where gpg is missing.
#include <gtest/gtest.h>

#include <botan/system_rng.h>

#include <array>
#include <fstream>
#include <string>

#include "engine/openpgp/SecretKeyProtection.h"
#include "tests/openpgp/ProtectionKeys.h"
#include "tests/support/Gnupg.h"

namespace OpenPgpTest {
namespace {

namespace OpenPgp = TarnwickEngine::OpenPgp;
using TestGnupg::CommandResult;
using TestGnupg::ReadFrom;
using TestGnupg::Records;
using TestGnupg::WriteTo;

// The tests also try two wrong passphrases, this one with a character added and a separate
// literal. A new value must stay different from both.
const std::string kPassphrase = "479";

void SystemRandom(std::uint8_t* out, std::size_t length) { Botan::system_rng().randomize(out, length); }

// A skip in SetUp keeps the test body from running, so the tests need not check for gpg
// themselves.
class ProtectionGnupg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestGnupg::Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
  }
};

TEST_F(ProtectionGnupg, GnupgImportsAndUsesWhatIsProtectedHere) {
  struct Case {
    Family family;
    OpenPgp::Protection protection;
  };
  // The cases cover both kinds of check on the secret part, and no two share a family or a full
  // set of protection numbers.
  const Case cases[] = {
      {Family::DsaElGamal, {OpenPgp::kUsageSha1Check, 9, 8, 0xFF}},  // as keys are made
      {Family::Nist, {OpenPgp::kUsageChecksum, 3, 2, 0x60}},
      {Family::Rsa, {OpenPgp::kUsageSha1Check, 7, 10, 0x60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.family));
    // A new salt for each case. It goes into the derived key, and that one key then protects both
    // packets of the pair.
    std::array<std::uint8_t, OpenPgp::kS2KSaltLength> salt{};
    SystemRandom(salt.data(), salt.size());
    const auto key = OpenPgp::DeriveProtectionKey(c.protection, AsBytes(kPassphrase), salt);
    ASSERT_TRUE(key);
    const auto packets = OpenPgp::ProtectSecretKeyPackets(UnprotectedPair(c.family), *key, SystemRandom);
    ASSERT_TRUE(packets);

    // A new home for each case, so the listing below can hold only the key just imported: one
    // primary (sec) and one subkey (ssb).
    TestGnupg::Home home("protection");
    ASSERT_TRUE(home.Ready());
    ASSERT_EQ(WriteTo(home.WithPassphrase(kPassphrase, "--import"), *packets), 0) << home.Log();
    const CommandResult secrets = ReadFrom(home.Gpg("--with-colons --list-secret-keys"));
    ASSERT_EQ(Records(secrets.output, "sec").size(), 1u) << secrets.output;
    ASSERT_EQ(Records(secrets.output, "ssb").size(), 1u) << secrets.output;

    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before gpg reads it.
    std::ofstream(home.File("plain.txt"), std::ios::binary) << "protected here, used by GnuPG\n";
    // The wrong passphrase is tried before the right one signs: gpg-agent may keep a passphrase
    // that worked, and a wrong one given later could then go unnoticed.
    EXPECT_NE(ReadFrom(home.WithPassphrase(kPassphrase + "!", "--output " + home.QuotedFile("wrong.gpg") +
                                                                  " --sign " + home.QuotedFile("plain.txt")))
                  .exitCode,
              0);
    EXPECT_EQ(ReadFrom(home.WithPassphrase(kPassphrase, "--output " + home.QuotedFile("signed.gpg") + " --sign " +
                                                            home.QuotedFile("plain.txt")))
                  .exitCode,
              0)
        << home.Log();
    // Encrypting needs only the public key, so no passphrase is given. The imported key has no
    // trust set, hence the trust model, and the home's own key is the recipient.
    ASSERT_EQ(ReadFrom(home.Gpg("--trust-model always --default-recipient-self --output " +
                                home.QuotedFile("message.gpg") + " --encrypt " + home.QuotedFile("plain.txt")))
                  .exitCode,
              0)
        << home.Log();
    const CommandResult decrypted = ReadFrom(home.WithPassphrase(
        kPassphrase, "--output " + home.QuotedFile("decrypted.txt") + " --decrypt " + home.QuotedFile("message.gpg")));
    EXPECT_EQ(decrypted.exitCode, 0) << home.Log();
    // The text is compared as well as the exit code, to show that the secret key gave back the
    // right session key.
    EXPECT_EQ(TestGnupg::ReadFile(home.File("decrypted.txt")), "protected here, used by GnuPG\n");
  }
}

TEST_F(ProtectionGnupg, OpensWhatGnupgExports) {
  struct Case {
    const char* primary;
    const char* subkey;
  };
  const Case cases[] = {{"ed25519", "cv25519"}, {"rsa1024", "rsa1024"}, {"nistp256", "nistp256"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary);
    TestGnupg::Home home("protection");
    ASSERT_TRUE(home.Ready());
    // With an algorithm and a usage given, gpg makes the primary key alone, so the encryption
    // subkey is added in a second step.
    ASSERT_EQ(ReadFrom(home.WithPassphrase(kPassphrase, std::string("--quick-gen-key made-by-gnupg ") + c.primary +
                                                            " sign never"))
                  .exitCode,
              0)
        << home.Log();
    const CommandResult listed = ReadFrom(home.Gpg("--with-colons --list-keys made-by-gnupg"));
    const auto fpr = Records(listed.output, "fpr");
    ASSERT_FALSE(fpr.empty());
    // In gpg's colon listing the fingerprint is the tenth field, index 9, and the primary key's
    // record comes before those of its subkeys.
    ASSERT_GE(fpr[0].size(), 10u);
    ASSERT_EQ(ReadFrom(home.WithPassphrase(kPassphrase, "--quick-add-key " + fpr[0][9] + " " + c.subkey +
                                                            " encr never"))
                  .exitCode,
              0)
        << home.Log();
    const CommandResult exported = ReadFrom(home.WithPassphrase(kPassphrase, "--export-secret-keys made-by-gnupg"));
    ASSERT_EQ(exported.exitCode, 0) << home.Log();
    // The export is binary, not armored, and is taken byte for byte from the command's output.
    const Bytes packets(exported.output.begin(), exported.output.end());

    const auto opened = OpenPgp::UnlockSecretKeyPackets(packets, AsBytes(kPassphrase));
    ASSERT_TRUE(opened);
    // The primary key and the subkey, with no secret packet left over that could not be handled.
    EXPECT_EQ(opened->unlocked, 2u);
    EXPECT_EQ(opened->others, 0u);
    // RNP unlocks the same export as a second opinion. Comparing the secret bodies shows that the
    // opened values are right, not just that the check passed.
    EXPECT_EQ(SecretBodies(opened->packets), SecretBodies(UnprotectedByRnp(packets, kPassphrase)));
    const auto wrong = OpenPgp::UnlockSecretKeyPackets(packets, AsBytes("478"));
    // A wrong passphrase is no failure of the call: a result still comes back, with both keys
    // counted as wrong and none unlocked.
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->unlocked, 0u);
    EXPECT_EQ(wrong->wrong, 2u);
  }
}

}  // namespace
}  // namespace OpenPgpTest
