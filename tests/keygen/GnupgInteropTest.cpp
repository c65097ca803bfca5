// Keys from the fast builder as GnuPG sees them: protected with a passphrase
// in RNP, exported armored, imported into a throwaway GnuPG home, then listed,
// encrypted to, decrypted, and used to sign. Skipped where gpg is missing.
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "RnpSupport.h"
#include "TestKeys.h"
#include "tests/support/Gnupg.h"

namespace KeygenTest {
namespace {

// The decryption test tries 478 as the wrong passphrase, so keep the two different.
constexpr const char* kPassphrase = "479";

using TestGnupg::CommandResult;
using TestGnupg::HasStatus;
using TestGnupg::ReadFile;
using TestGnupg::ReadFrom;
using TestGnupg::Records;
using TestGnupg::WriteTo;
using GnupgHome = TestGnupg::Home;

// The GnuPG home and the key pair are made once and shared by the whole suite. They are static
// because GoogleTest creates a new fixture object for each test. The tests write into the same
// home, so each uses file names of its own.
class GnupgInterop : public ::testing::Test {
 protected:
  // Leaves home_ null when the tools are missing, which SetUp reads as a reason to skip. Otherwise
  // setupError_ ends up set on both paths, empty after success, so SetUp may dereference it
  // whenever home_ is set. The subkey comes after the primary because it is built from it.
  static void SetUpTestSuite() {
    if (!TestGnupg::Available()) {
      return;
    }
    home_ = new GnupgHome("keygen");
    try {
      primary_ = new FastKeys::BuiltKey(MakePrimary());
      subkey_ = new FastKeys::BuiltKey(MakeSubkey(*primary_, 2048));
      setupError_ = new std::string(ImportIntoGnupg());
    } catch (const std::exception& error) {
      setupError_ = new std::string(error.what());
    }
  }

  // Deleting null does nothing, so a skipped suite can pass through here too. The pointers are
  // reset so that a repeated run in the same process starts from the same state as the first.
  static void TearDownTestSuite() {
    delete home_;
    delete primary_;
    delete subkey_;
    delete setupError_;
    home_ = nullptr;
    primary_ = subkey_ = nullptr;
    setupError_ = nullptr;
  }

  void SetUp() override {
    if (home_ == nullptr) {
      GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
    }
    // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on an
    // imported key.
    ASSERT_TRUE(setupError_->empty()) << *setupError_ << "\n" << home_->Log();
  }

  // Protects both keys in RNP, exports them armored and pipes them to gpg.
  static std::string ImportIntoGnupg() {
    if (!home_->Ready()) {
      return "no temporary GnuPG home";
    }
    // Declared before the key handles, so it is destroyed after them.
    Ffi ffi = NewFfi();
    if (Import(ffi.get(), Join({primary_->packets, subkey_->packets})) != RNP_SUCCESS) {
      return "RNP refused the key";
    }
    Key key = Locate(ffi.get(), Hex(primary_->fingerprint));
    Key sub = Locate(ffi.get(), Hex(subkey_->fingerprint));
    // The primary and the subkey are protected separately, each through its own handle. The null
    // arguments and the zero leave hash, cipher, mode and iterations to RNP's defaults. The handle
    // checks come first, so get() is not passed on for a key that was not found.
    if (!key || !sub ||
        rnp_key_protect(key.get(), kPassphrase, nullptr, nullptr, nullptr, 0) != RNP_SUCCESS ||
        rnp_key_protect(sub.get(), kPassphrase, nullptr, nullptr, nullptr, 0) != RNP_SUCCESS) {
      return "RNP could not protect the keys";
    }
    // The subkeys flag puts the ElGamal subkey into the primary's export, so gpg gets the pair in
    // one import.
    const std::vector<uint8_t> armored = Export(
        key.get(), RNP_KEY_EXPORT_ARMORED | RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS);
    if (armored.empty()) {
      return "RNP could not export the keys";
    }
    if (WriteTo(home_->WithPassphrase(kPassphrase, "--import"), armored) != 0) {
      return "gpg --import failed";
    }
    // An empty string means success; SetUp tests for exactly that.
    return {};
  }

  static GnupgHome* home_;
  static FastKeys::BuiltKey* primary_;
  static FastKeys::BuiltKey* subkey_;
  static std::string* setupError_;
};

GnupgHome* GnupgInterop::home_ = nullptr;
FastKeys::BuiltKey* GnupgInterop::primary_ = nullptr;
FastKeys::BuiltKey* GnupgInterop::subkey_ = nullptr;
std::string* GnupgInterop::setupError_ = nullptr;

TEST_F(GnupgInterop, ListsAValidDsaPrimaryAndElGamalSubkeyThatNeverExpire) {
  const CommandResult list = ReadFrom(home_->Gpg("--with-colons --fixed-list-mode --list-secret-keys"));
  ASSERT_EQ(list.exitCode, 0) << home_->Log();

  // sec/ssb fields: 1 validity, 2 bits, 3 algorithm, 4 key ID, 5 created,
  // 6 expires; fpr field 9 is the fingerprint; uid field 9 the user ID.
  const auto sec = Records(list.output, "sec");
  const auto ssb = Records(list.output, "ssb");
  const auto fpr = Records(list.output, "fpr");
  const auto uid = Records(list.output, "uid");
  ASSERT_EQ(sec.size(), 1u) << list.output;
  ASSERT_EQ(ssb.size(), 1u) << list.output;
  ASSERT_EQ(uid.size(), 1u) << list.output;
  ASSERT_EQ(fpr.size(), 2u) << list.output;
  // Index 9 is read below, so each record needs at least ten fields. Index 0 holds the record
  // type, which is why the numbers here are one lower than in GnuPG's own field list.
  for (const auto* record : {&sec[0], &ssb[0], &uid[0], &fpr[0], &fpr[1]}) {
    ASSERT_GE(record->size(), 10u) << list.output;
  }

  // The letters are a set, not a word: i is invalid, r revoked, e expired and d disabled. Other
  // values pass, since an imported key need not have any trust assigned.
  EXPECT_EQ(sec[0][1].find_first_of("ired"), std::string::npos) << "validity " << sec[0][1];
  EXPECT_EQ(sec[0][2], "1024");
  EXPECT_EQ(sec[0][3], "17");
  EXPECT_EQ(sec[0][4], Hex(primary_->keyId));
  EXPECT_EQ(sec[0][5], std::to_string(kCreated));
  // An empty expiry field means that the key never expires.
  EXPECT_EQ(sec[0][6], "");
  // A fingerprint record follows the key it belongs to, so the first is the primary's and the
  // second the subkey's.
  EXPECT_EQ(fpr[0][9], Hex(primary_->fingerprint));

  EXPECT_EQ(ssb[0][1].find_first_of("ired"), std::string::npos) << "validity " << ssb[0][1];
  EXPECT_EQ(ssb[0][2], "2048");
  EXPECT_EQ(ssb[0][3], "16");
  EXPECT_EQ(ssb[0][4], Hex(subkey_->keyId));
  EXPECT_EQ(ssb[0][6], "");
  EXPECT_EQ(fpr[1][9], Hex(subkey_->fingerprint));

  EXPECT_EQ(uid[0][1].find_first_of("ir"), std::string::npos) << "validity " << uid[0][1];
  EXPECT_EQ(uid[0][9], kUserId);
}

TEST_F(GnupgInterop, EncryptsToTheSubkeyAndDecryptsWithThePassphraseOnly) {
  const std::string message = "a message for the fast key, through gpg\n";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // gpg opens it.
  std::ofstream(home_->File("plain.txt"), std::ios::binary) << message;
  // The key was only imported and has no trust assigned, so gpg is told to use it regardless. No
  // passphrase is given, because encrypting needs just the public part.
  ASSERT_EQ(ReadFrom(home_->Gpg("--trust-model always --default-recipient-self --output " +
                                home_->QuotedFile("message.gpg") + " --encrypt " +
                                home_->QuotedFile("plain.txt")))
                .exitCode,
            0)
      << home_->Log();

  // Tried before the right passphrase, so nothing gpg-agent may keep from a successful decryption
  // can help it. The plaintext goes to a file, which leaves standard output to the status lines.
  const CommandResult wrong = ReadFrom(home_->WithPassphrase("478", "--status-fd 1 --output " +
                                                           home_->QuotedFile("wrong.txt") +
                                                           " --decrypt " +
                                                           home_->QuotedFile("message.gpg")));
  EXPECT_NE(wrong.exitCode, 0) << "decrypted with the wrong passphrase";
  EXPECT_FALSE(HasStatus(wrong.output, "DECRYPTION_OKAY"));

  const CommandResult right = ReadFrom(home_->WithPassphrase(
      kPassphrase, "--status-fd 1 --output " + home_->QuotedFile("decrypted.txt") +
                       " --decrypt " + home_->QuotedFile("message.gpg")));
  ASSERT_EQ(right.exitCode, 0) << right.output << home_->Log();
  // ENC_TO gives the key ID and the algorithm, 16 for ElGamal, and so shows that the message went
  // to the subkey and not to the DSA primary.
  EXPECT_TRUE(HasStatus(right.output, "ENC_TO " + Hex(subkey_->keyId) + " 16")) << right.output;
  EXPECT_TRUE(HasStatus(right.output, "DECRYPTION_OKAY")) << right.output;
  EXPECT_EQ(ReadFile(home_->File("decrypted.txt")), message);
}

TEST_F(GnupgInterop, SignsWithThePrimaryAndVerifies) {
  std::ofstream(home_->File("to-sign.txt"), std::ios::binary) << "signed by the fast key\n";
  // --sign puts the message and its signature into one file, so the check below needs only
  // signed.gpg and no passphrase.
  ASSERT_EQ(ReadFrom(home_->WithPassphrase(kPassphrase, "--output " +
                                                            home_->QuotedFile("signed.gpg") +
                                                            " --sign " +
                                                            home_->QuotedFile("to-sign.txt")))
                .exitCode,
            0)
      << home_->Log();

  const CommandResult verify =
      ReadFrom(home_->Gpg("--status-fd 1 --verify " + home_->QuotedFile("signed.gpg")));
  EXPECT_EQ(verify.exitCode, 0) << verify.output << home_->Log();
  EXPECT_TRUE(HasStatus(verify.output, "GOODSIG " + Hex(primary_->keyId))) << verify.output;
  EXPECT_TRUE(HasStatus(verify.output, "VALIDSIG " + Hex(primary_->fingerprint)))
      << verify.output;
}

}  // namespace
}  // namespace KeygenTest
