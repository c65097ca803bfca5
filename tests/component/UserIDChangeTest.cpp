// Key pair texts in either form on the real engine: armoured, as the
// component's key calls write them, and binary, as texts stored before armour
// was their form. A user ID change gives armour back and keeps the rest of the
// key; every key call takes a binary text; a damaged one changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "component/Tarnwick.h"
#include "tests/support/KeyInfo.h"
#include "tests/support/LiveObjects.h"

namespace {

using TestSupport::InfoOf;

constexpr const char* kUserID = "321";
constexpr const char* kPassphrase = "479";
constexpr const char* kPrivateBlock = "-----BEGIN PGP PRIVATE KEY BLOCK-----\n";
constexpr const char* kPublicBlock = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n";

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// One armoured and one binary key pair for the program; each case works on copies.
class StoredKeyPairs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tarnwick::ComponentStartup();
    armored_ = new std::string;
    binary_ = new std::string;
    Tarnwick::GenerateKeyPair(0, kUserID, kPassphrase, *armored_, 1024, 2048);
    std::int32_t length = 0;
    Tarnwick::GenerateKeyPairBuffer(0, kUserID, kPassphrase, *binary_, length, 1024, 2048, false);
  }
  static void TearDownTestSuite() {
    delete armored_;
    delete binary_;
    armored_ = binary_ = nullptr;
    Tarnwick::ComponentShutdown();
  }
  void SetUp() override {
    ASSERT_TRUE(StartsWith(*armored_, kPrivateBlock)) << "no armoured key pair was generated";
    ASSERT_FALSE(binary_->empty()) << "no binary key pair was generated";
    ASSERT_NE(static_cast<unsigned char>(binary_->at(0)) & 0x80, 0) << "not a binary packet";
    live_.Start();
  }
  void TearDown() override { live_.Check(); }

  // Encrypted to `to`, decrypted with `with` and the passphrase.
  static std::string RoundTrip(const std::string& to, const std::string& with, const std::string& data) {
    std::string message;
    EXPECT_TRUE(Tarnwick::EncodeData({to}, data, false, message, false, {}, {}, true, false));
    std::string decoded;
    Tarnwick::TSigners signers;
    EXPECT_TRUE(Tarnwick::DecodeData({with}, kPassphrase, message, false, decoded, false, signers, false));
    return decoded;
  }

  static std::string* armored_;
  static std::string* binary_;
  TestSupport::LiveObjectCheck live_;
};

std::string* StoredKeyPairs::armored_ = nullptr;
std::string* StoredKeyPairs::binary_ = nullptr;

// From either form, with the same or a new name: armour with the banner, the
// same key, subkey, dates and expiry, still protected by the same passphrase.
// A binary text coming back armoured shows the re-export even where the key
// itself stays as it was.
TEST_F(StoredKeyPairs, UserIDChangesGiveArmourAndKeepTheRestOfTheKey) {
  struct Case {
    const char* name;
    const std::string* text;
    const char* newUserID;
  };
  const Case cases[] = {
      {"armoured, same name", armored_, kUserID},
      {"armoured, new name", armored_, "Alice <alice@example.org>"},
      {"binary, same name", binary_, kUserID},
      {"binary, new name", binary_, "Alice <alice@example.org>"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Tarnwick::TPGPKeyInfoRec before = InfoOf(*test.text);
    std::string renamed = *test.text;
    ASSERT_TRUE(Tarnwick::ChangeUserID(renamed, kPassphrase, test.newUserID));
    EXPECT_TRUE(StartsWith(renamed, kPrivateBlock)) << renamed.substr(0, 40);
    EXPECT_NE(renamed.find("\nVersion: "), std::string::npos);

    const Tarnwick::TPGPKeyInfoRec after = InfoOf(renamed);
    EXPECT_EQ(after.UserID, test.newUserID);
    EXPECT_EQ(after.Fingerprint, before.Fingerprint);
    EXPECT_TRUE(after.IsSecret);
    EXPECT_EQ(after.Number20, before.Number20);
    EXPECT_EQ(after.CreationDate, before.CreationDate);
    EXPECT_EQ(after.HasExpiration, before.HasExpiration);
    EXPECT_EQ(after.ExpirationDate, before.ExpirationDate);
    ASSERT_EQ(after.SubKeys.size(), before.SubKeys.size());
    for (std::size_t i = 0; i < after.SubKeys.size(); ++i) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.SubKeys[i].KeyID.bytes), 8),
                std::string(reinterpret_cast<const char*>(before.SubKeys[i].KeyID.bytes), 8));
      EXPECT_EQ(after.SubKeys[i].Number20, before.SubKeys[i].Number20);
      EXPECT_EQ(after.SubKeys[i].CreationDate, before.SubKeys[i].CreationDate);
      EXPECT_EQ(after.SubKeys[i].HasExpiration, before.SubKeys[i].HasExpiration);
    }

    EXPECT_EQ(RoundTrip(renamed, renamed, "still opens\n"), "still opens\n");
    std::string again = renamed;
    EXPECT_THROW(Tarnwick::ChangeUserID(again, "wrong", "Mallory"), Tarnwick::Exception) << "no longer protected";
    EXPECT_EQ(again, renamed);
  }
}

// Key information on either form: the same key, and fresh exports that are armour.
TEST_F(StoredKeyPairs, KeyInformationOnEitherFormExportsArmour) {
  for (const std::string* text : {armored_, binary_}) {
    SCOPED_TRACE(text == binary_ ? "binary" : "armoured");
    const Tarnwick::TPGPKeyInfoRec info = InfoOf(*text);
    EXPECT_EQ(info.UserID, kUserID);
    EXPECT_TRUE(info.IsSecret);
    EXPECT_TRUE(StartsWith(info.PrivateKeyExport, kPrivateBlock)) << info.PrivateKeyExport.substr(0, 40);
    EXPECT_TRUE(StartsWith(info.PublicKeyExport, kPublicBlock)) << info.PublicKeyExport.substr(0, 40);
    EXPECT_EQ(InfoOf(info.PrivateKeyExport).Fingerprint, info.Fingerprint);
    const Tarnwick::TPGPKeyInfoRec publicInfo = InfoOf(info.PublicKeyExport);
    EXPECT_EQ(publicInfo.Fingerprint, info.Fingerprint);
    EXPECT_FALSE(publicInfo.IsSecret);
  }
}

// A binary pair encrypts, decrypts, signs and verifies as its armoured export
// does, in every mix of the two forms.
TEST_F(StoredKeyPairs, BinaryPairsServeMessages) {
  const Tarnwick::TPGPKeyInfoRec info = InfoOf(*binary_);
  const std::string data = "from a stored binary pair\n";
  for (const auto& [to, with] : {std::pair{*binary_, *binary_}, std::pair{info.PublicKeyExport, *binary_},
                                 std::pair{*binary_, info.PrivateKeyExport}}) {
    EXPECT_EQ(RoundTrip(to, with, data), data);
  }
  std::string signature;
  ASSERT_TRUE(Tarnwick::SignDetached(*binary_, kPassphrase, data, false, signature, false, true));
  for (const std::string& verifier : {*binary_, info.PublicKeyExport}) {
    Tarnwick::TSigners signers;
    EXPECT_TRUE(Tarnwick::VerifyDetached({verifier}, data, false, signature, false, signers));
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(signers[0].Status, 1);
  }
}

// A binary pair cut short or followed by stray bytes: key information is
// false with an empty record, a user ID change leaves the text as it was, an
// encode to it writes nothing; each leaves a reason.
TEST_F(StoredKeyPairs, DamagedBinaryPairsChangeNothing) {
  const std::string& good = *binary_;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"last octet missing", good.substr(0, good.size() - 1)},
      {"a stray octet after it", good + '\x01'},
      {"a packet header alone", good.substr(0, 3)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Tarnwick::TPGPKeyInfoRec info;
    bool described = true;
    try {
      described = Tarnwick::GetKeyInfo(test.text, info);
    } catch (const Tarnwick::Exception&) {
      described = false;
    }
    EXPECT_FALSE(described);
    EXPECT_TRUE(info.UserID.empty());
    EXPECT_TRUE(info.PrivateKeyExport.empty());
    EXPECT_FALSE(Tarnwick::LastErrorText().empty());

    std::string keyPair = test.text;
    bool changed = true;
    try {
      changed = Tarnwick::ChangeUserID(keyPair, kPassphrase, "new name");
    } catch (const Tarnwick::Exception&) {
      changed = false;
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(keyPair, test.text);
    EXPECT_FALSE(Tarnwick::LastErrorText().empty());

    std::string message = "left alone";
    bool encoded = true;
    try {
      encoded = Tarnwick::EncodeData({test.text}, "data", false, message, false, {}, {}, true, false);
    } catch (const Tarnwick::Exception&) {
      encoded = false;
    }
    EXPECT_FALSE(encoded);
    EXPECT_EQ(message, "left alone");
    EXPECT_FALSE(Tarnwick::LastErrorText().empty());
  }
}

}  // namespace
