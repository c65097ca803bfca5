// User-ID changes through both libraries: adding with the key's passphrase,
// removing, choosing the primary one, and the change of a key pair's only
// user ID as the component makes it, checked after export here and by GnuPG.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/ErrorCodes.h"
#include "tests/engine/KeyTest.h"
#include "tests/support/Gnupg.h"

namespace KeyTesting {
namespace {

using SdkAbi::KeyIterRef;
using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::SdkError;
using TarnwickEngine::kPGPError_BadParams;
using TarnwickEngine::kPGPError_BadPassphrase;

constexpr const char* kNewUserID = "New Name <new@example.org>";

class UserIDTest : public KeyTest {
 protected:
  std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  // The user IDs of the first key after a private export and a new import.
  std::vector<std::string> UserIDsAfterExport(KeySetRef set) {
    const KeySetRef again = Import(Export(set, {.privateKeys = true}));
    return Sorted(UserIDTexts(again, FirstKey(again)));
  }
  KeyObjRef UserIDNamed(KeySetRef set, KeyObjRef key, const std::string& text) {
    for (KeyObjRef userID : UserIDsOf(set, key)) {
      if (UserIDText(userID) == text) return userID;
    }
    ADD_FAILURE() << "no user ID " << text;
    return nullptr;
  }
};
ENGINE_TEST_ON_BOTH_LIBRARIES(UserIDTest);

TEST_P(UserIDTest, AddUserIDNeedsTheKeysSecretAndPassphrase) {
  struct Case {
    const TestKey* key;
    const char* userID;
    const char* passphrase;
    SdkError result;
  };
  const Case cases[] = {
      {&kDsaElGamal, kNewUserID, kPassphrase, 0},
      {&kEd25519, kNewUserID, kPassphrase, 0},
      {&kDsaElGamal, kNewUserID, "wrong", kPGPError_BadPassphrase},
      {&kDsaElGamal, kNewUserID, "", kPGPError_BadPassphrase},
      {&kDsaElGamal, kNewUserID, nullptr, kPGPError_BadPassphrase},
      {&kUnprotected, kNewUserID, nullptr, 0},
      {&kRsa, kNewUserID, kPassphrase, TarnwickEngine::kPGPError_SecretKeyNotFound},
      {&kDsaElGamal, kDsaElGamal.userID, kPassphrase, kPGPError_BadParams},  // it has that one
      {&kDsaElGamal, "", kPassphrase, kPGPError_BadParams},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.key->file) + " / " + test.userID + " / " +
                 (test.passphrase != nullptr ? test.passphrase : "(none)"));
    const KeySetRef set = ImportFile(*test.key);
    const KeyObjRef key = FirstKey(set);
    const auto before = Sorted(UserIDTexts(set, key));
    EXPECT_EQ(AddUserID(key, test.userID, test.passphrase), test.result);
    auto expected = before;
    if (test.result == 0) expected = Sorted({test.key->userID, test.userID});
    EXPECT_EQ(Sorted(UserIDTexts(set, key)), expected);
    if (test.key->secret) { EXPECT_EQ(UserIDsAfterExport(set), expected); }
    // The key is locked again: a later add still needs the passphrase.
    if (test.result == 0 && test.passphrase != nullptr) {
      EXPECT_EQ(AddUserID(key, "Third <third@example.org>", nullptr), kPGPError_BadPassphrase);
    }
  }
}

TEST_P(UserIDTest, RemovedUserIDIsGoneEverywhere) {
  const KeySetRef set = ImportFile(kDsaElGamal);
  const KeyObjRef key = FirstKey(set);
  ASSERT_EQ(AddUserID(key, kNewUserID, kPassphrase), 0);
  const KeyObjRef old = UserIDNamed(set, key, kDsaElGamal.userID);
  ASSERT_EQ(RemoveUserID(old), 0);
  EXPECT_EQ(UserIDTexts(set, key), std::vector<std::string>{kNewUserID});
  EXPECT_EQ(PrimaryUserID(key), kNewUserID);
  EXPECT_EQ(UserIDsAfterExport(set), std::vector<std::string>{kNewUserID});
  // Its handle went with it.
  char buffer[64];
  std::uint32_t length = 0;
  EXPECT_EQ(KeyData(old, kUserIDText, sizeof(buffer), buffer, &length), kPGPError_BadParams);
  EXPECT_EQ(RemoveUserID(old), kPGPError_BadParams);
  // The last one can go too; then there is no primary user ID.
  ASSERT_EQ(RemoveUserID(UserIDNamed(set, key, kNewUserID)), 0);
  EXPECT_EQ(PrimaryUserIDName(key, sizeof(buffer), buffer, &length), TarnwickEngine::kPGPError_ItemNotFound);
}

// The chosen user ID is the one reported and ordered by; removing it gives
// the choice back to the key's own certifications.
TEST_P(UserIDTest, ChosenPrimaryUserIDGovernsNameAndOrder) {
  const KeySetRef set = Import(ReadKeyFile(kRsa.file) + ReadKeyFile(kUnprotected.file));
  const auto fingerprintsInOrder = [&] {
    std::vector<std::string> fingerprints;
    for (KeyObjRef key : OrderedKeys(set)) fingerprints.push_back(FingerprintHex(key));
    return fingerprints;
  };
  ASSERT_EQ(fingerprintsInOrder(), (std::vector<std::string>{kRsa.fingerprint, kUnprotected.fingerprint}));
  const KeyObjRef frank = OrderedKeys(set)[1];
  ASSERT_EQ(AddUserID(frank, "Aaron First <aaron@example.org>", nullptr), 0);
  // No user ID is flagged primary: the newest certification decides, as in GnuPG.
  EXPECT_EQ(PrimaryUserID(frank), "Aaron First <aaron@example.org>");
  EXPECT_EQ(fingerprintsInOrder(), (std::vector<std::string>{kUnprotected.fingerprint, kRsa.fingerprint}));

  ASSERT_EQ(SetPrimaryUserID(UserIDNamed(set, frank, kUnprotected.userID), nullptr), 0);
  EXPECT_EQ(PrimaryUserID(frank), kUnprotected.userID);
  EXPECT_EQ(fingerprintsInOrder(), (std::vector<std::string>{kRsa.fingerprint, kUnprotected.fingerprint}));

  ASSERT_EQ(SetPrimaryUserID(UserIDNamed(set, frank, "Aaron First <aaron@example.org>"), nullptr), 0);
  EXPECT_EQ(PrimaryUserID(frank), "Aaron First <aaron@example.org>");
  EXPECT_EQ(fingerprintsInOrder(), (std::vector<std::string>{kUnprotected.fingerprint, kRsa.fingerprint}));

  // A public key's choice needs no passphrase.
  const KeyObjRef bob = OrderedKeys(set)[1];
  ASSERT_EQ(SetPrimaryUserID(UserIDNamed(set, bob, "Bob Second <bob2@example.org>"), nullptr), 0);
  EXPECT_EQ(PrimaryUserID(bob), "Bob Second <bob2@example.org>");
  ASSERT_EQ(SetPrimaryUserID(UserIDNamed(set, bob, kRsa.userID), nullptr), 0);
  EXPECT_EQ(PrimaryUserID(bob), kRsa.userID);

  ASSERT_EQ(RemoveUserID(UserIDNamed(set, frank, "Aaron First <aaron@example.org>")), 0);
  EXPECT_EQ(PrimaryUserID(frank), kUnprotected.userID);
  EXPECT_EQ(fingerprintsInOrder(), (std::vector<std::string>{kRsa.fingerprint, kUnprotected.fingerprint}));
}

// The key-database generation's call carries options: a passphrase given must
// be the key's.
TEST_P(UserIDTest, SetPrimaryUserIDChecksAPassphraseGiven) {
  if (KeySets()) GTEST_SKIP() << "this generation's call takes no options";
  const KeySetRef set = ImportFile(kDsaElGamal);
  const KeyObjRef key = FirstKey(set);
  ASSERT_EQ(AddUserID(key, kNewUserID, kPassphrase), 0);
  // The newest certification made the added user ID primary; choose the old one.
  const KeyObjRef old = UserIDNamed(set, key, kDsaElGamal.userID);
  EXPECT_EQ(PrimaryUserID(key), kNewUserID);
  EXPECT_EQ(SetPrimaryUserID(old, "wrong"), kPGPError_BadPassphrase);
  EXPECT_EQ(PrimaryUserID(key), kNewUserID);
  EXPECT_EQ(SetPrimaryUserID(old, kPassphrase), 0);
  EXPECT_EQ(PrimaryUserID(key), kDsaElGamal.userID);
  EXPECT_EQ(SetPrimaryUserID(old, nullptr), 0);
}

// The component's user-ID change: import the pair, keep or add the new user
// ID, remove every other, export with secret keys, import again.
TEST_P(UserIDTest, ChangingTheOnlyUserIDAsTheComponentDoes) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg is not on PATH";
  for (const TestKey* testKey : {&kDsaElGamal, &kEd25519}) {
    SCOPED_TRACE(testKey->file);
    const KeySetRef set = ImportFile(*testKey);
    const KeyIterRef iter = Iterate(set);
    KeyObjRef key = nullptr;
    ASSERT_EQ(NextKey(iter, &key), 0);
    std::vector<KeyObjRef> removals;
    KeyObjRef userID = nullptr;
    while (NextUserID(iter, &userID) == 0) {
      if (UserIDText(userID) != kNewUserID) removals.push_back(userID);
    }
    ASSERT_EQ(AddUserID(key, kNewUserID, kPassphrase), 0);
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) ASSERT_EQ(RemoveUserID(*it), 0);
    EXPECT_EQ(sdk().PGPFreeKeySet(reinterpret_cast<KeySetRef>(key)), 0);
    const std::string exported = Export(set, {.privateKeys = true, .version = "Tarnwick Test"});

    const KeySetRef again = Import(exported);
    const KeyObjRef changed = FirstKey(again);
    EXPECT_EQ(UserIDTexts(again, changed), std::vector<std::string>{kNewUserID});
    EXPECT_EQ(PrimaryUserID(changed), kNewUserID);
    EXPECT_TRUE(Flag(changed, kIsSecret));
    EXPECT_EQ(SubKeysOf(again, changed).size(), 1u);

    const TestGnupg::Home home("user-id-change");
    ASSERT_TRUE(home.Ready());
    ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--import"), exported), 0) << home.Log();
    const auto listed = TestGnupg::ReadFrom(home.Gpg("--with-colons --fixed-list-mode --list-secret-keys"));
    const auto uids = TestGnupg::Records(listed.output, "uid");
    ASSERT_EQ(uids.size(), 1u) << listed.output;
    EXPECT_EQ(uids.front()[9], kNewUserID);
    EXPECT_NE(uids.front()[1], "i") << "GnuPG finds the new certification invalid";
    EXPECT_EQ(TestGnupg::Records(listed.output, "ssb").size(), 1u);
    // The key still signs in GnuPG's hands with its passphrase.
    EXPECT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--local-user " + std::string(testKey->fingerprint) +
                                                                      " --output " + home.QuotedFile("signed.gpg") +
                                                                      " --sign"),
                                 std::string("signed after the change\n")),
              0)
        << home.Log();
  }
}

}  // namespace
}  // namespace KeyTesting
