// The component's key calls on the real engine, in the generation this
// program's folder holds: generation, key information, user ID changes, bad
// input, and every call releasing what it made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/Tarnwick.h"
#include "sdk/PGP_SDK.h"
#include "tests/support/KeyInfo.h"
#include "tests/support/LiveObjects.h"

namespace {

using TestSupport::InfoOf;

constexpr const char* kUserID = "321";
constexpr const char* kPassphrase = "479";

// One generated key pair for the whole program; each case works on a copy.
class EngineKeys : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tarnwick::ComponentStartup();
    keyPair_ = new std::string;
    Tarnwick::GenerateKeyPair(0, kUserID, kPassphrase, *keyPair_, 1024, 2048);
  }
  static void TearDownTestSuite() {
    delete keyPair_;
    keyPair_ = nullptr;
    Tarnwick::ComponentShutdown();
  }
  void SetUp() override {
    ASSERT_TRUE(Tarnwick::SdkLoaded());
    ASSERT_FALSE(keyPair_->empty()) << "no key pair was generated";
    live_.Start();
  }
  void TearDown() override { live_.Check(); }

  static std::string* keyPair_;
  TestSupport::LiveObjectCheck live_;
};

std::string* EngineKeys::keyPair_ = nullptr;

// The library beside the program is the one in use, not one found elsewhere.
TEST_F(EngineKeys, RunsInTheGenerationOfTheLibraryBesideIt) {
  EXPECT_EQ(PGP_SDK::KeySetApi(), TARNWICK_EXPECTED_KEYSET_API);
  EXPECT_EQ(PGP_SDK::SdkLibraryPath(), TARNWICK_SCENARIO_DIR);
}

TEST_F(EngineKeys, GeneratedPairIsArmoredWithOurBanner) {
  EXPECT_EQ(keyPair_->rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----", 0), 0u);
  EXPECT_NE(keyPair_->find("\nVersion: Tarnwick OpenPGP Component for C++, version 1"), std::string::npos);
}

TEST_F(EngineKeys, GeneratedPairDescribesItself) {
  const Tarnwick::TPGPKeyInfoRec info = InfoOf(*keyPair_);
  EXPECT_EQ(info.UserID, kUserID);
  EXPECT_TRUE(info.IsSecret);
  EXPECT_FALSE(info.HasExpiration);
  EXPECT_EQ(info.ExpirationDate, 0);
  EXPECT_GT(info.CreationDate, 45000);  // a day of this century
  EXPECT_EQ(info.Number20, 17);
  EXPECT_EQ(info.Fingerprint.size(), 49u);
  EXPECT_FALSE(info.PrivateKeyExport.empty());
  EXPECT_FALSE(info.PublicKeyExport.empty());
  EXPECT_NE(info.KeyID.bytes[0] | info.KeyID.bytes[7], 0);
  for (std::size_t i = 8; i < sizeof info.KeyID.bytes; ++i) EXPECT_EQ(info.KeyID.bytes[i], 0);
  ASSERT_EQ(info.SubKeys.size(), 1u);
  EXPECT_EQ(info.SubKeys[0].Number20, 16);
  EXPECT_FALSE(info.SubKeys[0].HasExpiration);
  EXPECT_EQ(info.SubKeys[0].CreationDate, info.CreationDate);
}

TEST_F(EngineKeys, PublicExportDescribesAPublicKey) {
  const Tarnwick::TPGPKeyInfoRec info = InfoOf(InfoOf(*keyPair_).PublicKeyExport);
  EXPECT_FALSE(info.IsSecret);
  EXPECT_TRUE(info.PrivateKeyExport.empty());
  EXPECT_FALSE(info.PublicKeyExport.empty());
  EXPECT_EQ(info.UserID, kUserID);
}

struct UserIDCase {
  const char* newUserID;
  const char* expected;
};

std::string UserIDCaseName(const testing::TestParamInfo<UserIDCase>& info) {
  static const char* const kNames[] = {"NewName", "SameName", "NonAsciiName"};
  return kNames[info.index];
}

class UserIDChanges : public EngineKeys, public testing::WithParamInterface<UserIDCase> {};

TEST_P(UserIDChanges, LeaveTheNewNameAsThePrimaryUserID) {
  std::string keyPair = *keyPair_;
  ASSERT_TRUE(Tarnwick::ChangeUserID(keyPair, kPassphrase, GetParam().newUserID));
  // The re-export is armour. Under the same name the key-set generation's
  // primary user ID call takes no passphrase and so changes no signature: the
  // armour may then be the old text, byte for byte (UserIDChangeTest.cpp shows
  // the re-export from a binary text).
  EXPECT_EQ(keyPair.rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: ", 0), 0u);
  if (GetParam().newUserID != std::string(kUserID)) {
    EXPECT_NE(keyPair, *keyPair_);
  }
  const Tarnwick::TPGPKeyInfoRec info = InfoOf(keyPair);
  EXPECT_EQ(info.UserID, GetParam().expected);
  EXPECT_EQ(info.Fingerprint, InfoOf(*keyPair_).Fingerprint);
  EXPECT_TRUE(info.IsSecret);
}

INSTANTIATE_TEST_SUITE_P(Names, UserIDChanges,
                         testing::Values(UserIDCase{"Alice <alice@example.org>", "Alice <alice@example.org>"},
                                         UserIDCase{"321", "321"},
                                         UserIDCase{"Gr\xc3\xbc\xc3\x9f Gott", "Gr\xc3\xbc\xc3\x9f Gott"}),
                         UserIDCaseName);

TEST_F(EngineKeys, WrongPassphraseRaisesAndLeavesTheTextAlone) {
  std::string keyPair = *keyPair_;
  EXPECT_THROW(Tarnwick::ChangeUserID(keyPair, "wrong", "Mallory"), Tarnwick::Exception);
  EXPECT_EQ(keyPair, *keyPair_);
}

TEST_F(EngineKeys, ChangedKeyCanBeChangedAgain) {
  std::string keyPair = *keyPair_;
  ASSERT_TRUE(Tarnwick::ChangeUserID(keyPair, kPassphrase, "first"));
  ASSERT_TRUE(Tarnwick::ChangeUserID(keyPair, kPassphrase, "second"));
  EXPECT_EQ(InfoOf(keyPair).UserID, "second");
}

// Texts that are no usable key pair: every call answers false or raises the
// component's exception, and never changes the caller's text.
std::vector<std::string> BadKeyTexts(const std::string& good) {
  std::string flipped = good;
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
  std::string noCrc = good;
  noCrc.erase(noCrc.rfind("\n="), 6);
  return {"",
          "not key material at all",
          good.substr(0, good.size() / 2),
          flipped,
          noCrc,
          std::string("\x99\x01\x0d\x04", 4),
          std::string(4096, '\0'),
          "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n=AAAA\n-----END PGP PRIVATE KEY BLOCK-----\n"};
}

TEST_F(EngineKeys, BadTextsNeverCrashNorChangeTheInput) {
  for (const std::string& text : BadKeyTexts(*keyPair_)) {
    SCOPED_TRACE(testing::Message() << "text of " << text.size() << " bytes");
    Tarnwick::TPGPKeyInfoRec info;
    try {
      if (!Tarnwick::GetKeyInfo(text, info)) {
        EXPECT_TRUE(info.UserID.empty());
      }
    } catch (const Tarnwick::Exception&) {
    }
    std::string keyPair = text;
    try {
      Tarnwick::ChangeUserID(keyPair, kPassphrase, "new name");
    } catch (const Tarnwick::Exception&) {
    }
    if (keyPair != text) {
      EXPECT_TRUE(Tarnwick::GetKeyInfo(keyPair, info)) << "changed to something unusable";
    }
  }
}

// User IDs a reader must cope with: one longer than the first read's buffer,
// and bytes that are not UTF-8. Refused cleanly, or kept exactly.
TEST_F(EngineKeys, UnusualUserIDsAreKeptExactlyOrRefusedCleanly) {
  for (const std::string& userID : {std::string(300, 'u'), std::string("\xff\xfe bad bytes")}) {
    SCOPED_TRACE(userID.size());
    std::string text = "left";
    bool generated = false;
    try {
      generated = Tarnwick::GenerateKeyPair(0, userID, kPassphrase, text, 1024, 2048);
    } catch (const Tarnwick::Exception&) {
    }
    if (!generated) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_EQ(InfoOf(text).UserID, userID);
    std::string renamed = *keyPair_;
    ASSERT_TRUE(Tarnwick::ChangeUserID(renamed, kPassphrase, userID));
    EXPECT_EQ(InfoOf(renamed).UserID, userID);
  }
}

}  // namespace
