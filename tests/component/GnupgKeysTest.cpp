// Keys between the component and GnuPG: the key pairs the component makes
// (also after a user ID change) are valid secret keys to gpg, and what the
// component tells about keys gpg makes agrees with gpg. Skipped without gpg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "tests/support/LiveObjects.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"

namespace {

using TestGnupg::Records;

constexpr const char* kPassphrase = "479";

// remove() moves the kept characters to the front and erase() cuts the leftover tail: "AB CD"
// becomes "ABCD". The component's fingerprints go through it before they are compared with gpg's,
// which have no spaces.
std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// Lets a key ID held as raw bytes be compared with a gpg listing: 8 bytes come out as 16 digits.
// The comparison is by exact text, so the case of the letters has to agree with gpg's as well.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  Tarnwick::BytesToHex(bytes, static_cast<std::uint32_t>(count), text);
  return WithoutSpaces(text);
}

// gpg's creation time (seconds since 1970) as the component's day number.
double DayOf(const std::string& seconds) { return static_cast<double>(std::stoll(seconds) / 86400 + 25569); }

// Judges the validity column of a gpg listing by the letters that rule a key out: i invalid, d
// disabled, r revoked, e expired. Anything else passes, an empty column and "unknown" included,
// because a key imported into a new home has no trust assigned yet.
bool Valid(const std::string& validity) { return validity.find_first_of("idre") == std::string::npos; }

class GnupgKeys : public TestGnupg::HomeSuite<> {
 protected:
  GnupgKeys() : HomeSuite("component-keys") {}
  // Runs once before the first test of a suite, with the shutdown below after its last. googletest
  // treats the derived GpgMadeKeys as a suite of its own, so the component is started and stopped
  // again for it.
  static void SetUpTestSuite() { Tarnwick::ComponentStartup(); }
  static void TearDownTestSuite() { Tarnwick::ComponentShutdown(); }

  // The secret-key listing gpg gives after importing the text.
  std::string ImportAndListSecret(const std::string& keyText) {
    EXPECT_EQ(TestGnupg::WriteTo(home_.WithPassphrase(kPassphrase, "--import"), keyText), 0) << home_.Log();
    return TestGnupg::ReadFrom(home_.Gpg("--with-colons --fixed-list-mode --list-secret-keys")).output;
  }
};

TEST_F(GnupgKeys, GeneratedAndRenamedPairsAreValidSecretKeysToGpg) {
  std::string keyPair;
  ASSERT_TRUE(Tarnwick::GenerateKeyPair(0, "321", kPassphrase, keyPair, 1024, 2048));
  std::string renamed = keyPair;
  ASSERT_TRUE(Tarnwick::ChangeUserID(renamed, kPassphrase, "Renamed <renamed@example.org>"));

  for (const auto& [text, userID] : {std::pair{keyPair, std::string("321")},
                                     std::pair{renamed, std::string("Renamed <renamed@example.org>")}}) {
    // A new home for each text: both hold the same primary key, and gpg merges an import into a
    // key it already has, so in a shared home the renamed pair would show two user IDs and the
    // count below would fail.
    TestGnupg::Home home("component-keys");
    ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--import"), text), 0) << home.Log();
    const std::string listing =
        TestGnupg::ReadFrom(home.Gpg("--with-colons --fixed-list-mode --list-secret-keys")).output;
    // Each record is a row of gpg's colon-separated columns, counted from 0: here 1 is the
    // validity, 2 the key length, 3 the algorithm number, 6 the expiration and 9 the user ID or,
    // in an fpr row, the fingerprint.
    const auto sec = Records(listing, "sec");
    const auto ssb = Records(listing, "ssb");
    const auto uid = Records(listing, "uid");
    ASSERT_EQ(sec.size(), 1u) << listing;
    ASSERT_EQ(ssb.size(), 1u) << listing;
    ASSERT_EQ(uid.size(), 1u) << listing;  // the old name is gone
    EXPECT_TRUE(Valid(sec[0][1])) << listing;
    // 17 is DSA and 16, for the subkey below, ElGamal, the numbers the table at the end pairs with
    // dsa1024 and elg2048. The lengths are the two sizes passed to GenerateKeyPair.
    EXPECT_EQ(sec[0][3], "17");
    EXPECT_EQ(sec[0][2], "1024");
    EXPECT_EQ(sec[0][6], "");  // never expires
    EXPECT_TRUE(Valid(ssb[0][1])) << listing;
    EXPECT_EQ(ssb[0][3], "16");
    EXPECT_EQ(ssb[0][2], "2048");
    EXPECT_EQ(ssb[0][6], "");
    EXPECT_TRUE(Valid(uid[0][1])) << listing;
    EXPECT_EQ(uid[0][9], userID);
    Tarnwick::TPGPKeyInfoRec info;
    ASSERT_TRUE(Tarnwick::GetKeyInfo(text, info));
    // gpg prints the primary key's fpr row before the subkey's. A rename has to leave this value
    // alone, as a fingerprint is computed from the public key and its creation time, not from the
    // user ID.
    EXPECT_EQ(WithoutSpaces(info.Fingerprint), Records(listing, "fpr").at(0).at(9));
  }
}

// The largest subkey and the longest passphrase generation takes, both ways:
// gpg imports the pair, lists its 8192-bit subkey, opens it with the
// passphrase (and not with a wrong one) to decrypt what we encrypt and to sign,
// and we open it to decrypt what gpg encrypts to it. The passphrase reaches
// gpg through a pipe, as it holds bytes a command line would mangle.
TEST_F(GnupgKeys, LargestSubKeyWithTheLongestPassphraseOpensInGpgAndBack) {
  // Filled with a two-byte UTF-8 letter for as long as a whole one still fits, so the limit is met
  // in bytes, not characters.
  std::string passphrase;
  while (passphrase.size() + 2 <= TarnwickEngine::kMaxPassphraseBytes) passphrase += "\xc3\xa4";
  // Fills the one byte left over when the limit is odd and changes nothing when it is even. With a
  // limit of 7, three letters make 6 bytes and one quote makes the seventh.
  passphrase.resize(TarnwickEngine::kMaxPassphraseBytes, '\'');
  std::string keyPair;
  ASSERT_TRUE(Tarnwick::GenerateKeyPair(0, "Large <large@example.org>", passphrase, keyPair, 1024, 8192));

  TestGnupg::Home home("component-large");
  ASSERT_TRUE(home.Ready());
  {
    // The braces end the pipe's life after the command that reads it. Each gpg run that needs the
    // passphrase gets a new pipe, since bytes once read from a pipe are gone.
    const TestGnupg::PassphrasePipe pipe(passphrase);
    ASSERT_TRUE(pipe.Ready());
    ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(pipe, "--import"), keyPair), 0) << home.Log();
  }
  const std::string listing = TestGnupg::ReadFrom(home.Gpg("--with-colons --fixed-list-mode --list-keys")).output;
  const auto ssb = Records(listing, "sub");
  ASSERT_EQ(ssb.size(), 1u) << listing;
  EXPECT_EQ(ssb[0][2], "8192");
  EXPECT_EQ(ssb[0][3], "16");
  const std::string fingerprint = Records(listing, "fpr").at(0).at(9);

  const std::string data = "across the largest group\n";
  std::string ours;
  ASSERT_TRUE(Tarnwick::EncodeData({keyPair}, data, false, ours, false, {}, {}, true, false));
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before gpg opens it.
  std::ofstream(home.File("ours.asc"), std::ios::binary) << ours;
  {
    // Same length as the right one and different only in the last byte. If the end of so long a
    // passphrase were dropped or ignored, this one would open the key too.
    const TestGnupg::PassphrasePipe wrong(passphrase.substr(0, passphrase.size() - 1) + "x");
    const auto refused = TestGnupg::ReadFrom(home.WithPassphrase(
        wrong, "--status-fd 1 --output " + home.QuotedFile("wrong.txt") + " --decrypt " + home.QuotedFile("ours.asc")));
    EXPECT_FALSE(TestGnupg::HasStatus(refused.output, "DECRYPTION_OKAY")) << refused.output;
  }
  {
    const TestGnupg::PassphrasePipe pipe(passphrase);
    const auto opened = TestGnupg::ReadFrom(home.WithPassphrase(
        pipe, "--status-fd 1 --output " + home.QuotedFile("ours.txt") + " --decrypt " + home.QuotedFile("ours.asc")));
    EXPECT_TRUE(TestGnupg::HasStatus(opened.output, "DECRYPTION_OKAY")) << opened.output << home.Log();
    EXPECT_EQ(TestGnupg::ReadFile(home.File("ours.txt")), data);
  }

  std::ofstream(home.File("plain.txt"), std::ios::binary) << data;
  // An imported key has no trust assigned, and gpg would ask or refuse before encrypting to it;
  // the trust model option lifts that.
  ASSERT_TRUE(TestGnupg::Run(home.Gpg("--trust-model always --armor --recipient " + fingerprint + " --output " +
                                      home.QuotedFile("theirs.asc") + " --encrypt " + home.QuotedFile("plain.txt"))))
      << home.Log();
  std::string decoded;
  Tarnwick::TSigners signers;
  EXPECT_TRUE(Tarnwick::DecodeData({keyPair}, passphrase, TestGnupg::ReadFile(home.File("theirs.asc")), false, decoded,
                                   false, signers, false));
  EXPECT_EQ(decoded, data);

  {
    const TestGnupg::PassphrasePipe pipe(passphrase);
    ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(pipe, "--armor --digest-algo SHA256 --output " +
                                                             home.QuotedFile("plain.sig") + " --detach-sign " +
                                                             home.QuotedFile("plain.txt"))))
        << home.Log();
  }
  EXPECT_TRUE(Tarnwick::VerifyDetached({keyPair}, data, false, TestGnupg::ReadFile(home.File("plain.sig")), false,
                                       signers));
  std::string signature;
  ASSERT_TRUE(Tarnwick::SignDetached(keyPair, passphrase, data, false, signature, false, true));
  std::ofstream(home.File("ours.sig"), std::ios::binary) << signature;
  const auto verify = TestGnupg::ReadFrom(
      home.Gpg("--status-fd 1 --verify " + home.QuotedFile("ours.sig") + " " + home.QuotedFile("plain.txt")));
  // VALIDSIG carries the signing key's full fingerprint, where GOODSIG has a key ID. The primary
  // key does the signing, as the one subkey is for encryption, so its fingerprint is the one to
  // expect.
  EXPECT_TRUE(TestGnupg::HasStatus(verify.output, "VALIDSIG " + fingerprint)) << verify.output << home.Log();
}

// One kind of key for gpg to make, with the numbers the component has to report for it. Names and
// numbers must describe the same key: ed25519 goes with 22, cv25519 with 18.
struct GpgKeyCase {
  const char* name;
  const char* primary;  // gpg --quick-gen-key algorithm
  const char* subkey;   // gpg --quick-add-key algorithm
  int primaryAlgorithm;
  int subkeyAlgorithm;
  friend std::ostream& operator<<(std::ostream& out, const GpgKeyCase& c) { return out << c.name; }
};

class GpgMadeKeys : public GnupgKeys, public testing::WithParamInterface<GpgKeyCase> {};

TEST_P(GpgMadeKeys, AreDescribedAsGpgDescribesThem) {
  const GpgKeyCase& key = GetParam();
  const std::string userID = std::string("Made by gpg <") + key.name + "@example.org>";
  // With an algorithm named, --quick-gen-key makes the primary key alone, so the encryption subkey
  // is added by a second command and the record is expected to hold exactly one.
  ASSERT_TRUE(TestGnupg::Run(home_.WithPassphrase(kPassphrase, std::string("--quick-gen-key '") + userID + "' " +
                                                                     key.primary + " default never")))
      << home_.Log();
  const std::string fingerprint =
      Records(TestGnupg::ReadFrom(home_.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
  ASSERT_TRUE(TestGnupg::Run(home_.WithPassphrase(kPassphrase, "--quick-add-key " + fingerprint + " " + key.subkey +
                                                                     " encr never")))
      << home_.Log();

  for (const bool secret : {false, true}) {
    SCOPED_TRACE(secret ? "secret" : "public");
    const std::string exported =
        TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, std::string("--armor ") +
                                                                  (secret ? "--export-secret-keys " : "--export ") +
                                                                  fingerprint))
            .output;
    // Both rounds compare with the public listing. A secret export describes the same keys, so
    // IDs, numbers and dates have to be equal and only IsSecret differs.
    const std::string listing = TestGnupg::ReadFrom(home_.Gpg("--with-colons --fixed-list-mode --list-keys")).output;
    const auto pub = Records(listing, "pub").at(0);
    const auto sub = Records(listing, "sub").at(0);

    Tarnwick::TPGPKeyInfoRec info;
    ASSERT_TRUE(Tarnwick::GetKeyInfo(exported, info));
    EXPECT_EQ(WithoutSpaces(info.Fingerprint), fingerprint);
    EXPECT_EQ(Hex(info.KeyID.bytes, 8), pub[4]);
    EXPECT_EQ(info.Number20, key.primaryAlgorithm);
    // Exact comparison of doubles works only with whole days on both sides: DayOf divides as
    // integers and drops the time of day. 1735693200, one in the morning of 1 January 2025 UTC,
    // gives 20089 + 25569 = 45658.
    EXPECT_EQ(info.CreationDate, DayOf(pub[5]));
    EXPECT_EQ(info.IsSecret, secret);
    EXPECT_EQ(info.UserID, userID);
    EXPECT_FALSE(info.HasExpiration);
    ASSERT_EQ(info.SubKeys.size(), 1u);
    EXPECT_EQ(Hex(info.SubKeys[0].KeyID.bytes, 8), sub[4]);
    EXPECT_EQ(info.SubKeys[0].Number20, key.subkeyAlgorithm);
    EXPECT_EQ(info.SubKeys[0].CreationDate, DayOf(sub[5]));
  }
}

// A renamed pair says about itself what it said before, to gpg (expiration,
// preferred ciphers, hashes and compression, features) and to GetKeyInfo.
TEST_F(GnupgKeys, RenamedPairsKeepTheirExpirationAndPreferences) {
  struct Case {
    const char* name;
    const char* gpgAlgorithm;  // null: the component's own pair
  };
  const Case cases[] = {
      {"our pair", nullptr}, {"gpg's DSA-1024, expiring", "dsa1024"}, {"gpg's RSA-2048, expiring", "rsa2048"},
      {"gpg's Ed25519, expiring", "ed25519"},
  };
  // The primary key's expiration and the user ID's preferences, as gpg lists them.
  const auto describe = [](const std::string& keyText) {
    // A new home per call, so the old and the renamed text are not merged into one key.
    TestGnupg::Home home("component-keys");
    EXPECT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--import"), keyText), 0) << home.Log();
    const std::string listing = TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys")).output;
    const std::string fingerprint = Records(listing, "fpr").at(0).at(9);
    // The editor reads its commands from descriptor 0, meets the end of input at once and quits,
    // but not before it has listed the key. Its uid rows carry the preferences in column 12.
    const std::string edit =
        TestGnupg::ReadFrom(home.Gpg("--command-fd 0 --with-colons --edit-key " + fingerprint) + " < /dev/null").output;
    return std::pair{Records(listing, "pub").at(0).at(6), Records(edit, "uid").at(0).at(12)};
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string keyPair;
    if (test.gpgAlgorithm == nullptr) {
      ASSERT_TRUE(Tarnwick::GenerateKeyPair(0, "321", kPassphrase, keyPair, 1024, 2048));
    } else {
      TestGnupg::Home home("component-keys");
      ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(
          kPassphrase, std::string("--quick-gen-key 'Before <before@example.org>' ") + test.gpgAlgorithm + " default 2y")))
          << home.Log();
      keyPair = TestGnupg::ReadFrom(home.WithPassphrase(kPassphrase, "--armor --export-secret-keys")).output;
    }
    const auto [expiration, preferences] = describe(keyPair);
    // Premises, checked before the rename: gpg's keys expire and ours does not. Without the look
    // for ",mdc" below, two empty preference lists would later pass as equal.
    EXPECT_EQ(expiration.empty(), test.gpgAlgorithm == nullptr);
    ASSERT_NE(preferences.find(",mdc"), std::string::npos) << preferences;
    Tarnwick::TPGPKeyInfoRec before;
    ASSERT_TRUE(Tarnwick::GetKeyInfo(keyPair, before));

    std::string renamed = keyPair;
    // A rename has to sign the new user ID, and in OpenPGP that signature is where a key's
    // expiration and preferences are commonly kept, so they survive only if they are carried over
    // from the old one.
    ASSERT_TRUE(Tarnwick::ChangeUserID(renamed, kPassphrase, "Renamed <renamed@example.org>"));
    const auto [expirationAfter, preferencesAfter] = describe(renamed);
    EXPECT_EQ(expirationAfter, expiration);
    EXPECT_EQ(preferencesAfter, preferences);
    Tarnwick::TPGPKeyInfoRec after;
    ASSERT_TRUE(Tarnwick::GetKeyInfo(renamed, after));
    EXPECT_EQ(after.UserID, "Renamed <renamed@example.org>");
    EXPECT_EQ(after.HasExpiration, before.HasExpiration);
    EXPECT_EQ(after.ExpirationDate, before.ExpirationDate);
    EXPECT_EQ(after.HasExpiration, test.gpgAlgorithm != nullptr);
  }
}

// A key with two user IDs: the one GetKeyInfo calls primary is the one gpg
// lists first, whether a primary flag, the newer certification or, at the
// same second, gpg's tie rule decides it.
TEST_F(GnupgKeys, PrimaryUserIDIsTheOneGpgListsFirst) {
  // "gen" has to be the first step, as the others name the key by the fingerprint it leaves
  // behind.
  struct Step {
    const char* time;  // gpg's faked system time, frozen
    const char* action;  // "gen", "add" or "primary"
    const char* userID;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* primary;
  };
  const char* first = "First <first@example.org>";
  const char* second = "Second <second@example.org>";
  const Case cases[] = {
      {"the second is newer", {{"20250101T000000", "gen", first}, {"20250201T000000", "add", second}}, second},
      {"the first is flagged later",
       {{"20250101T000000", "gen", first}, {"20250201T000000", "add", second}, {"20250301T000000", "primary", first}},
       first},
      {"a flag outweighs a newer certification",
       {{"20250101T000000", "gen", first}, {"20250201T000000", "primary", first}, {"20250301T000000", "add", second}},
       first},
      {"same second: the longer",
       {{"20250101T000000", "gen", "Al <al@example.org>"}, {"20250101T000000", "add", "Bartholomew <b@example.org>"}},
       "Bartholomew <b@example.org>"},
      {"same second and length: the greater bytes",
       {{"20250101T000000", "gen", "Ann <a@example.org>"}, {"20250101T000000", "add", "Bob <a@example.org>"}},
       "Bob <a@example.org>"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestGnupg::Home home("component-keys");
    std::string fingerprint;
    for (const Step& step : test.steps) {
      // The exclamation mark freezes the clock; without it time would run on from the given
      // moment, and two steps meant for the same second could differ.
      const std::string time = std::string("--faked-system-time ") + step.time + "! ";
      const std::string action = std::string(step.action);
      const std::string command =
          action == "gen" ? "--quick-gen-key '" + std::string(step.userID) + "' ed25519 default never"
          : action == "add" ? "--quick-add-uid " + fingerprint + " '" + step.userID + "'"
                            : "--quick-set-primary-uid " + fingerprint + " '" + step.userID + "'";
      ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase("", time + command))) << home.Log();
      if (action == "gen") {
        fingerprint = Records(TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
      }
    }
    const auto uids = Records(TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys")).output, "uid");
    ASSERT_EQ(uids.size(), 2u);
    // Confirms that gpg itself orders them as the table says before the component is held to it.
    EXPECT_EQ(uids[0][9], test.primary) << "gpg's own choice";
    for (const char* exportCommand : {"--armor --export ", "--armor --export-secret-keys "}) {
      SCOPED_TRACE(exportCommand);
      const std::string exported = TestGnupg::ReadFrom(home.WithPassphrase("", exportCommand + fingerprint)).output;
      Tarnwick::TPGPKeyInfoRec info;
      ASSERT_TRUE(Tarnwick::GetKeyInfo(exported, info));
      EXPECT_EQ(info.UserID, test.primary);
    }
  }
}

// One packet of a binary key text as gpg writes it (old or new format, no
// partial lengths): its tag and all its bytes, header included.
struct Packet {
  int tag;
  std::string bytes;
  std::size_t bodyStart;
};

std::vector<Packet> SplitPackets(const std::string& data) {
  std::vector<Packet> packets;
  std::size_t at = 0;
  // Goes through unsigned char so an octet above 127 does not turn negative, and through at(),
  // which throws when a header runs past the end of the data.
  const auto octet = [&](std::size_t i) { return static_cast<unsigned char>(data.at(i)); };
  while (at < data.size()) {
    const unsigned char first = octet(at);
    std::size_t header = 1;
    std::size_t length = 0;
    int tag = 0;
    // Bit 0x40 marks the new format, with the tag in the low six bits and the size of the length
    // field told by that field's first octet.
    if ((first & 0x40) != 0) {
      tag = first & 0x3F;
      const unsigned char l0 = octet(at + 1);
      if (l0 < 192) {
        length = l0;
        header = 2;
      } else if (l0 < 224) {
        // Two octets cover 192 to 8383. For 0xC1 0x10 the length is (193 - 192) * 256 + 16 + 192 =
        // 464.
        length = ((l0 - 192u) << 8) + octet(at + 2) + 192u;
        header = 3;
      } else {
        // The first length octet is only a marker here; the four after it hold the length, highest
        // first, so tag, marker and length make a header of 6.
        length = (std::size_t{octet(at + 2)} << 24) | (std::size_t{octet(at + 3)} << 16) |
                 (std::size_t{octet(at + 4)} << 8) | octet(at + 5);
        header = 6;
      }
    } else {
      // The old format has four bits of tag, then two bits that give the length field as 1, 2 or 4
      // octets. 0x95 0x01 0x10 reads as tag 5 with a two-octet length of 272 and a header of 3.
      tag = (first >> 2) & 0x0F;
      const std::size_t octets = std::size_t{1} << (first & 0x03);
      for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | octet(at + 1 + i);
      header = 1 + octets;
    }
    packets.push_back({tag, data.substr(at, header + length), header});
    // The header is at least 2 octets, so the position moves on even past an empty body and the
    // loop ends.
    at += header + length;
  }
  return packets;
}

// A secret key whose unprotected secret values fail their checksum, and a
// key stripped of its user ID: key information and a user ID change end in
// false or the component's exception, leave the text alone and release all.
TEST_F(GnupgKeys, BrokenSecretKeysAndKeysWithoutUserIDsEndCleanly) {
  // With no passphrase the secret values are stored in the clear and followed by a plain two-octet
  // sum of their bytes, the checksum broken below. The exports stay binary, as SplitPackets reads
  // packets and not armor.
  ASSERT_TRUE(TestGnupg::Run(home_.WithPassphrase("", "--quick-gen-key 'Open <open@example.org>' ed25519 default never")))
      << home_.Log();
  const std::string fingerprint =
      Records(TestGnupg::ReadFrom(home_.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
  const std::string secret = TestGnupg::ReadFrom(home_.WithPassphrase("", "--export-secret-keys " + fingerprint)).output;
  const std::string open = TestGnupg::ReadFrom(home_.Gpg("--export " + fingerprint)).output;
  ASSERT_FALSE(secret.empty());
  ASSERT_FALSE(open.empty());

  std::vector<Packet> packets = SplitPackets(secret);
  ASSERT_EQ(packets.at(0).tag, 5);
  // Flipping one bit is sure to change the stored sum and keeps the packet's length, so the key
  // still splits into the same packets.
  packets[0].bytes.back() = static_cast<char>(packets[0].bytes.back() ^ 0x01);  // the checksum's low octet
  std::string brokenChecksum;
  for (const Packet& packet : packets) brokenChecksum += packet.bytes;

  std::string withoutUserID;
  bool droppingSignatures = false;
  for (const Packet& packet : SplitPackets(open)) {
    // Tag 13 is a user ID and tag 2 a signature. Signatures right after a user ID belong to it and
    // go too; the next packet of another kind ends that. 6, 13, 2 becomes 6, while in 6, 13, 2,
    // 14, 2 the subkey 14 would keep its own signature.
    if (packet.tag == 13) droppingSignatures = true;
    if (packet.tag == 13 || (droppingSignatures && packet.tag == 2)) continue;
    droppingSignatures = false;
    withoutUserID += packet.bytes;
  }

  Tarnwick::TPGPKeyInfoRec whole;
  ASSERT_TRUE(Tarnwick::GetKeyInfo(open, whole));  // the thread's context, made once, is no leak
  for (const auto& [name, text] : {std::pair{"broken checksum", brokenChecksum},
                                   std::pair{"no user ID", withoutUserID}}) {
    SCOPED_TRACE(name);
    TestSupport::LiveObjectCheck live;
    live.Start();
    Tarnwick::TPGPKeyInfoRec info;
    try {
      // Either answer is allowed, but a true one has to come with the right fingerprint.
      if (Tarnwick::GetKeyInfo(text, info)) {
        EXPECT_EQ(WithoutSpaces(info.Fingerprint), fingerprint);
      }
    } catch (const Tarnwick::Exception&) {
    }
    std::string keyPair = text;
    bool changed = false;
    try {
      changed = Tarnwick::ChangeUserID(keyPair, "", "new name");
    } catch (const Tarnwick::Exception&) {
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(keyPair, text);
    // Runs after both calls, so an object left alive by a call that returned false or threw counts
    // as well.
    live.Check();
  }
}

// Keys gpg made and then revoked, or let expire: the record says which, and
// a fresh key says neither.
TEST_F(GnupgKeys, RevokedAndExpiredKeysSaySo) {
  struct Case {
    const char* name;
    const char* made;    // gpg's faked system time when the key is made
    const char* expiry;  // --quick-gen-key expiration
    bool revoke;
    bool revoked, expired;
  };
  // Only the making is dated back; a key made on 1 January 2020 for one day has expired by any
  // present clock.
  const Case cases[] = {
      {"fresh", "20250101T000000", "never", false, false, false},
      {"revoked", "20250101T000000", "never", true, true, false},
      {"expired", "20200101T000000", "1d", false, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestGnupg::Home home("component-keys");
    const std::string time = std::string("--faked-system-time ") + test.made + "! ";
    ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(
        kPassphrase, time + "--quick-gen-key 'State <state@example.org>' ed25519 default " + test.expiry)))
        << home.Log();
    const std::string fingerprint =
        Records(TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
    ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(kPassphrase, time + "--quick-add-key " + fingerprint +
                                                                    " cv25519 encr " + test.expiry)))
        << home.Log();
    if (test.revoke) {
      // gpg keeps a revocation for every key it makes, its armor lines
      // guarded by a colon against an import by mistake.
      std::string revocation = TestGnupg::ReadFile(home.File("openpgp-revocs.d/" + fingerprint + ".rev"));
      // Erases the colon after the line break and searches on from the same place: "\n:-----BEGIN"
      // becomes "\n-----BEGIN", which no longer matches, so the loop moves on. With the colons
      // left in, gpg would find no armor to import.
      for (std::size_t at = revocation.find("\n:"); at != std::string::npos; at = revocation.find("\n:", at)) {
        revocation.erase(at + 1, 1);
      }
      ASSERT_EQ(TestGnupg::WriteTo(home.Gpg("--import"), revocation), 0) << home.Log();
    }
    const std::string exported = TestGnupg::ReadFrom(home.Gpg("--armor --export " + fingerprint)).output;
    Tarnwick::TPGPKeyInfoRec info;
    ASSERT_TRUE(Tarnwick::GetKeyInfo(exported, info));
    EXPECT_EQ(info.IsRevoked(), test.revoked);
    EXPECT_EQ(info.IsExpired(), test.expired);
    EXPECT_FALSE(info.IsDisabled());
    EXPECT_EQ(info.Algorithm(), 22);
    ASSERT_EQ(info.SubKeys.size(), 1u);
    // The revocation is for the primary key alone, so the subkey's own record is expected to say
    // nothing of it.
    EXPECT_FALSE(info.SubKeys[0].IsRevoked());
    EXPECT_EQ(info.SubKeys[0].Algorithm(), 18);
  }
}

// The first field becomes part of the test's name, so it has to be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Algorithms, GpgMadeKeys,
                         testing::Values(GpgKeyCase{"dsa", "dsa1024", "elg2048", 17, 16},
                                         GpgKeyCase{"rsa", "rsa2048", "rsa2048", 1, 1},
                                         GpgKeyCase{"ed25519", "ed25519", "cv25519", 22, 18}),
                         [](const testing::TestParamInfo<GpgKeyCase>& info) { return std::string(info.param.name); });

}  // namespace
