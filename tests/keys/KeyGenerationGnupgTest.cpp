// A pair made by PGPGenerateKey and PGPGenerateSubKey as GnuPG sees it: the
// database's armored secret export imports into a throwaway GnuPG home with
// the passphrase, lists as a DSA key and an ElGamal subkey that never expire,
// signs, and decrypts what is encrypted to it. Skipped where gpg is missing.
#include <fstream>
#include <string>

#include "tests/keys/KeyGenerationTest.h"
#include "tests/support/Gnupg.h"

namespace KeyGenerationTesting {
namespace {

using SdkAbi::KeyObjRef;

class KeyGenerationGnupg : public KeyGenerationTest {
 protected:
  void SetUp() override {
    if (!TestGnupg::Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
    KeyGenerationTest::SetUp();
  }

  // The armored transferable secret key of the database's first key.
  std::string ArmoredSecretKey() {
    rnp_output_t output = nullptr;
    if (rnp_output_to_memory(&output, 0) != RNP_SUCCESS) return {};
    std::string armored;
    if (rnp_key_export(PrimaryAt(0).get(), output,
                       RNP_KEY_EXPORT_ARMORED | RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS) == RNP_SUCCESS) {
      std::uint8_t* data = nullptr;
      std::size_t length = 0;
      if (rnp_output_memory_get_buf(output, &data, &length, false) == RNP_SUCCESS) {
        armored.assign(reinterpret_cast<const char*>(data), length);
      }
    }
    rnp_output_destroy(output);
    return armored;
  }
};
INSTANTIATE_TEST_SUITE_P(SdkLibrary, KeyGenerationGnupg, ::testing::Values(Generation::KeyDB), GenerationParamName);

TEST_P(KeyGenerationGnupg, ImportsListsSignsAndDecryptsWithThePassphrase) {
  const KeyObjRef key = MakeKey({});
  ASSERT_NE(key, nullptr);
  ASSERT_NE(MakeSubKey(key, {}), nullptr);
  const std::string fingerprint = FingerprintOf(PrimaryAt(0).get());
  const std::string subFingerprint = FingerprintOf(SubKeyAt(PrimaryAt(0).get(), 0).get());
  const std::string armored = ArmoredSecretKey();
  ASSERT_FALSE(armored.empty());

  const TestGnupg::Home home("keygen-engine");
  ASSERT_TRUE(home.Ready());
  ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--import"), armored), 0) << home.Log();

  // sec/ssb fields: 1 validity, 2 bits, 3 algorithm, 6 expires; fpr field 9
  // the fingerprint; uid field 9 the user ID.
  const auto list = TestGnupg::ReadFrom(home.Gpg("--with-colons --fixed-list-mode --list-secret-keys"));
  ASSERT_EQ(list.exitCode, 0) << home.Log();
  const auto sec = TestGnupg::Records(list.output, "sec");
  const auto ssb = TestGnupg::Records(list.output, "ssb");
  const auto fpr = TestGnupg::Records(list.output, "fpr");
  const auto uid = TestGnupg::Records(list.output, "uid");
  ASSERT_EQ(sec.size(), 1u) << list.output;
  ASSERT_EQ(ssb.size(), 1u) << list.output;
  ASSERT_EQ(uid.size(), 1u) << list.output;
  ASSERT_EQ(fpr.size(), 2u) << list.output;
  for (const auto* record : {&sec[0], &ssb[0], &uid[0], &fpr[0], &fpr[1]}) ASSERT_GE(record->size(), 10u);
  EXPECT_EQ(sec[0][1].find_first_of("ired"), std::string::npos) << "validity " << sec[0][1];
  EXPECT_EQ(sec[0][2], "1024");
  EXPECT_EQ(sec[0][3], "17");
  EXPECT_EQ(sec[0][6], "");
  EXPECT_EQ(fpr[0][9], fingerprint);
  EXPECT_EQ(ssb[0][1].find_first_of("ired"), std::string::npos) << "validity " << ssb[0][1];
  EXPECT_EQ(ssb[0][2], "2048");
  EXPECT_EQ(ssb[0][3], "16");
  EXPECT_EQ(ssb[0][6], "");
  EXPECT_EQ(fpr[1][9], subFingerprint);
  EXPECT_EQ(uid[0][9], kUserID);

  // Both secrets protected as before: SHA-1 check, AES-256, SHA-256 at the largest count.
  std::ofstream(home.File("key.asc"), std::ios::binary) << armored;
  const auto packets = TestGnupg::ReadFrom(home.Gpg("--list-packets " + home.QuotedFile("key.asc")));
  std::size_t protections = 0;
  std::size_t counts = 0;
  for (std::size_t at = 0; (at = packets.output.find("iter+salt S2K, algo: 9, SHA1 protection, hash: 8", at)) !=
                           std::string::npos;
       ++at) {
    ++protections;
  }
  for (std::size_t at = 0; (at = packets.output.find("protect count: 65011712", at)) != std::string::npos; ++at) {
    ++counts;
  }
  EXPECT_EQ(protections, 2u) << packets.output;
  EXPECT_EQ(counts, 2u) << packets.output;

  std::ofstream(home.File("plain.txt"), std::ios::binary) << "made by the engine\n";
  EXPECT_NE(TestGnupg::ReadFrom(home.WithPassphrase("not it", "--output " + home.QuotedFile("wrong.gpg") + " --sign " +
                                                                   home.QuotedFile("plain.txt")))
                .exitCode,
            0)
      << "signed with a wrong passphrase";
  ASSERT_EQ(TestGnupg::ReadFrom(home.WithPassphrase(kPassphrase, "--output " + home.QuotedFile("signed.gpg") +
                                                                     " --sign " + home.QuotedFile("plain.txt")))
                .exitCode,
            0)
      << home.Log();
  const auto verify = TestGnupg::ReadFrom(home.Gpg("--status-fd 1 --verify " + home.QuotedFile("signed.gpg")));
  EXPECT_TRUE(TestGnupg::HasStatus(verify.output, "VALIDSIG " + fingerprint)) << verify.output << home.Log();

  ASSERT_EQ(TestGnupg::ReadFrom(home.Gpg("--trust-model always --recipient " + fingerprint + " --output " +
                                         home.QuotedFile("message.gpg") + " --encrypt " +
                                         home.QuotedFile("plain.txt")))
                .exitCode,
            0)
      << home.Log();
  const auto decrypt = TestGnupg::ReadFrom(home.WithPassphrase(
      kPassphrase, "--status-fd 1 --output " + home.QuotedFile("decrypted.txt") + " --decrypt " +
                       home.QuotedFile("message.gpg")));
  EXPECT_TRUE(TestGnupg::HasStatus(decrypt.output, "DECRYPTION_OKAY")) << decrypt.output << home.Log();
  EXPECT_EQ(TestGnupg::ReadFile(home.File("decrypted.txt")), "made by the engine\n");
}

}  // namespace
}  // namespace KeyGenerationTesting
