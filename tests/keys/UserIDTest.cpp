// User-ID changes through both libraries: adding with the key's passphrase,
// removing, choosing the primary one, and the change of a key pair's only
// user ID as the component makes it, checked after export here and by GnuPG.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/keys/KeyDB.h"
#include "tests/support/engine/KeyTest.h"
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

// What gpg lists for the first key of a key text, imported into a home of
// its own.
struct GpgView {
  std::string expiration;            // of the primary key; empty: never
  std::vector<std::string> userIDs;  // primary first
  std::string preferences;           // of the first user ID: "S9 S8 ... Z1,mdc,no-ks-modify"
};

GpgView ListInGpg(const std::string& keyText) {
  GpgView view;
  const TestGnupg::Home home("user-id-view");
  EXPECT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--import"), keyText), 0) << home.Log();
  const std::string listing = TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys")).output;
  const auto pub = TestGnupg::Records(listing, "pub");
  const auto fpr = TestGnupg::Records(listing, "fpr");
  if (pub.empty() || pub[0].size() < 7 || fpr.empty() || fpr[0].size() < 10) {
    ADD_FAILURE() << "gpg lists no key: " << listing << home.Log();
    return view;
  }
  view.expiration = pub[0][6];
  for (const auto& uid : TestGnupg::Records(listing, "uid")) view.userIDs.push_back(uid.at(9));
  const std::string edit =
      TestGnupg::ReadFrom(home.Gpg("--command-fd 0 --with-colons --edit-key " + fpr[0][9]) + " < /dev/null").output;
  const auto uids = TestGnupg::Records(edit, "uid");
  if (!uids.empty() && uids[0].size() > 12) view.preferences = uids[0][12];
  return view;
}

class UserIDTest : public KeyTest {
 protected:
  // A fast DSA-1024 key pair made by the engine as the component makes one
  // (CAST5 preferred), expiring after the given seconds; exported with its secret.
  std::string EngineMadeKey(std::uint32_t expiration) {
    const TarnwickEngine::KeyDBLease db = TarnwickEngine::KeyDB::Create();
    const std::string name = "Made here <made@example.org>";
    const std::int32_t cast5[] = {SdkAbi::kCipherCAST5};
    const auto c = context();
    const SdkAbi::OptionListRef options =
        Build({sdk().PGPOKeyGenName(c, name.data(), static_cast<std::uint32_t>(name.size())),
               sdk().PGPOKeyGenParams(c, SdkAbi::kAlgorithmDSA, 1024), sdk().PGPOKeyGenFast(c, 1),
               sdk().PGPOPreferredAlgorithms(c, cast5, 1), sdk().PGPOExpiration(c, expiration),
               sdk().PGPOPassphrase(c, kPassphrase), sdk().PGPOKeyDBRef(c, db->Handle())});
    KeyObjRef key = nullptr;
    EXPECT_EQ(sdk().PGPGenerateKey(c, &key, options, sdk().PGPOLastOption(c)), 0);
    return Export(db->RootSetHandle(), {.privateKeys = true});
  }
  // The user ID made the only one, as the component does it.
  void Rename(KeySetRef set, KeyObjRef key, const std::string& userID) {
    const std::vector<KeyObjRef> old = UserIDsOf(set, key);
    ASSERT_EQ(AddUserID(key, userID, kPassphrase), 0);
    for (KeyObjRef userIDObject : old) ASSERT_EQ(RemoveUserID(userIDObject), 0);
  }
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

// A renamed key says about itself what it said before: gpg lists the same
// expiration and preferences (no fall-back to 3DES), and our engine reads the
// same expiration back.
TEST_P(UserIDTest, RenamedKeysKeepTheirExpirationAndPreferences) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg is not on PATH";
  constexpr std::uint32_t kTwoYears = 2 * 365 * 86400;
  struct Case {
    const char* name;
    const char* gpgAlgorithm;  // null: made by the engine
  };
  const Case cases[] = {
      {"our DSA-1024, expiring", nullptr},
      {"gpg's DSA-1024, expiring", "dsa1024"},
      {"gpg's Ed25519, expiring", "ed25519"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string keyText;
    if (test.gpgAlgorithm == nullptr) {
      keyText = EngineMadeKey(kTwoYears);
    } else {
      const TestGnupg::Home home("user-id-maker");
      ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(
          kPassphrase, std::string("--quick-gen-key 'Before <before@example.org>' ") + test.gpgAlgorithm + " default 2y")))
          << home.Log();
      keyText = TestGnupg::ReadFrom(home.WithPassphrase(kPassphrase, "--export-secret-keys")).output;
    }
    const GpgView before = ListInGpg(keyText);
    ASSERT_FALSE(before.expiration.empty());
    ASSERT_NE(before.preferences.find(",mdc"), std::string::npos) << before.preferences;

    const KeySetRef set = Import(keyText);
    const KeyObjRef key = FirstKey(set);
    SdkAbi::PGPTime expiration = 0;
    ASSERT_EQ(KeyTime(key, kExpiration, &expiration), 0);
    ASSERT_NE(expiration, 0u);
    Rename(set, key, kNewUserID);
    const std::string renamed = Export(set, {.privateKeys = true});

    const GpgView after = ListInGpg(renamed);
    EXPECT_EQ(after.userIDs, std::vector<std::string>{kNewUserID});
    EXPECT_EQ(after.expiration, before.expiration);
    EXPECT_EQ(after.preferences, before.preferences);
    const KeySetRef again = Import(renamed);
    SdkAbi::PGPTime expirationAgain = 0;
    ASSERT_EQ(KeyTime(FirstKey(again), kExpiration, &expirationAgain), 0);
    EXPECT_EQ(expirationAgain, expiration);
  }
}

// The choice of primary user ID goes into the key: after an export, a new
// database of ours and gpg take the chosen one as primary. A key-set library's
// call takes no passphrase, so a protected key keeps the choice in its
// database only.
TEST_P(UserIDTest, ChosenPrimaryUserIDTravelsWithTheKey) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg is not on PATH";
  struct Case {
    const TestKey* key;
    const char* passphrase;
    bool written;
  };
  const Case cases[] = {
      {&kDsaElGamal, kPassphrase, !KeySets()},
      {&kRsaSecret, kPassphrase, !KeySets()},
      {&kUnprotected, nullptr, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.key->file);
    const KeySetRef set = ImportFile(*test.key);
    const KeyObjRef key = FirstKey(set);
    ASSERT_EQ(AddUserID(key, kNewUserID, kPassphrase), 0);
    // Back and forth, so that each choice must be newer than the last.
    for (const std::string& chosen : {std::string(test.key->userID), std::string(kNewUserID),
                                      std::string(test.key->userID)}) {
      SCOPED_TRACE(chosen);
      ASSERT_EQ(SetPrimaryUserID(UserIDNamed(set, key, chosen), test.passphrase), 0);
      EXPECT_EQ(PrimaryUserID(key), chosen);
      const std::string exported = Export(set, {.privateKeys = true});
      // Without the choice in the key, the newest certification decides.
      const std::string expected = test.written ? chosen : std::string(kNewUserID);
      EXPECT_EQ(PrimaryUserID(FirstKey(Import(exported))), expected);
      const GpgView gpg = ListInGpg(exported);
      ASSERT_EQ(gpg.userIDs.size(), 2u);
      EXPECT_EQ(gpg.userIDs[0], expected) << "gpg's primary user ID";
    }
  }
}

// A secret key without its primary secret (gpg's --export-secret-subkeys) can
// certify nothing: adding a user ID fails and leaves the key as it was, and a
// primary user ID chosen for it is only recorded.
TEST_P(UserIDTest, KeyWithoutItsPrimarySecretIsLeftAlone) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg is not on PATH";
  const TestGnupg::Home home("user-id-stub");
  ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(kPassphrase, "--quick-gen-key 'Stub <stub@example.org>' ed25519 default never")))
      << home.Log();
  const std::string fingerprint =
      TestGnupg::Records(TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
  ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(kPassphrase, "--quick-add-key " + fingerprint + " cv25519 encr never")))
      << home.Log();
  const std::string stub = TestGnupg::ReadFrom(home.WithPassphrase(kPassphrase, "--export-secret-subkeys " + fingerprint)).output;
  ASSERT_FALSE(stub.empty());
  const KeySetRef set = Import(stub);
  const KeyObjRef key = FirstKey(set);
  const std::string before = Export(set, {.privateKeys = true});
  for (const char* passphrase : {kPassphrase, "wrong"}) {
    SCOPED_TRACE(passphrase);
    EXPECT_EQ(AddUserID(key, kNewUserID, passphrase), TarnwickEngine::kPGPError_SecretKeyNotFound);
    EXPECT_EQ(UserIDTexts(set, key), std::vector<std::string>{"Stub <stub@example.org>"});
    EXPECT_EQ(Export(set, {.privateKeys = true}), before);
    // Choosing its primary user ID can only be recorded, whatever the passphrase.
    EXPECT_EQ(SetPrimaryUserID(FirstUserID(set, key), passphrase), 0);
    EXPECT_EQ(PrimaryUserID(key), "Stub <stub@example.org>");
    EXPECT_EQ(Export(set, {.privateKeys = true}), before);
  }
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
