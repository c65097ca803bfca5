// Our messages and detached signatures as GnuPG reads them, and GnuPG's as we
// read them, in a throwaway GnuPG home holding the test keys and our CAST5
// key. Skipped where gpg is missing.
#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Diagnostics.h"
#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"

namespace MessageTesting {
namespace {

using KeyTesting::kDsaElGamal;
using KeyTesting::kEd25519;
using KeyTesting::kPassphrase;

class MessageGnupg : public TestGnupg::HomeSuite<MessageTest> {
 protected:
  MessageGnupg() : HomeSuite("messages") {}
  void FillHome() override {
    for (const std::string& key : {KeyTesting::ReadKeyFile(kDsaElGamal.file), KeyTesting::ReadKeyFile(kEd25519.file),
                                   KeyTesting::ReadKeyFile(KeyTesting::kRsaSecret.file), Cast5KeyText()}) {
      ASSERT_EQ(TestGnupg::WriteTo(home_.WithPassphrase(kPassphrase, "--import"), key), 0) << home_.Log();
    }
  }

  // gpg with the passphrase, trusting every key, status lines on stdout.
  TestGnupg::CommandResult Gpg(const std::string& arguments) {
    return TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--trust-model always --status-fd 1 " + arguments));
  }

  // The fingerprint of the CAST5 key as gpg lists it.
  std::string Cast5Fingerprint() {
    const auto list = TestGnupg::ReadFrom(home_.Gpg("--with-colons --list-keys casey@example.org"));
    const auto fpr = TestGnupg::Records(list.output, "fpr");
    return fpr.empty() || fpr[0].size() < 10 ? std::string() : fpr[0][9];
  }

  // GnuPG's message of data to the RSA test key and Carol's ECDH key, made
  // with those options; empty when gpg failed.
  std::string ToRsaAndEcdh(const std::string& data, const std::string& options) {
    WriteFile(home_.File("plain"), data);
    const auto made = Gpg("--yes " + options + " --output " + home_.QuotedFile("message") + " --recipient " +
                          KeyTesting::kRsaSecret.fingerprint + " --recipient " + kEd25519.fingerprint + " --encrypt " +
                          home_.QuotedFile("plain"));
    EXPECT_EQ(made.exitCode, 0) << home_.Log();
    return made.exitCode == 0 ? ReadFile(home_.File("message")) : std::string();
  }

  // A message to the RSA test key and Carol's ECDH key, decoded with each
  // key alone: in bulk with either key, and by RNP with the ECDH key and the
  // bulk road off; all give the expected result and all of the data, or
  // nothing.
  void DecodesAlikeOnBothRoads(const std::string& message, SdkError expected, const std::string& data,
                               KeySetRef rita, KeySetRef carol) {
    struct Road {
      const char* name;
      KeySetRef keys;
      bool bulk;
    };
    const Road roads[] = {{"in bulk with the RSA key", rita, true},
                          {"in bulk with the ECDH key", carol, true},
                          {"by RNP with the ECDH key", carol, false}};
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      std::optional<RnpDecodesOnly> rnpOnly;
      if (!road.bulk) rnpOnly.emplace();
      const std::size_t before = TarnwickEngine::BulkDecryptionCount();
      const Decoded decoded = DecodeBuffer(message, {KeysOf(road.keys), Passphrase()});
      EXPECT_EQ(TarnwickEngine::BulkDecryptionCount() - before, road.bulk ? 1u : 0u) << "the road taken";
      EXPECT_EQ(decoded.result, expected);
      EXPECT_TRUE(SameBytes(decoded.data, expected == 0 ? data : ""));
      if (expected != 0) {
        EXPECT_TRUE(decoded.events.empty());
      }
    }
  }
};

TEST_P(MessageGnupg, GnupgDecryptsOurMessages) {
  const KeySetRef carol = Ed25519();
  struct Case {
    const char* name;
    bool cast5Key;
    bool armor;
    bool signedByCarol;
    const char* cipher;  // the algorithm number in DECRYPTION_INFO
  };
  const Case cases[] = {
      {"to GnuPG's DSA/ElGamal key", false, true, false, "9"},
      {"to our CAST5 key, binary", true, false, false, "3"},
      {"to our CAST5 key, signed", true, true, true, "3"},
      {"to GnuPG's key, signed, binary", false, false, true, "9"},
  };
  const std::string data = TextData(50000);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OptionLists options{EncryptTo(test.cast5Key ? Cast5Key() : DsaElGamal()), Compression(true), Armor(test.armor),
                        Version()};
    if (test.signedByCarol) options.push_back(SignWith(FirstKey(carol)));
    OptionLists lists{InBuffer(data), OutFile(home_.File("message"))};
    lists.insert(lists.end(), options.begin(), options.end());
    ASSERT_EQ(Encode(lists), 0);

    std::filesystem::remove(home_.File("plain"));
    const auto run = Gpg("--output " + home_.QuotedFile("plain") + " --decrypt " + home_.QuotedFile("message"));
    EXPECT_EQ(run.exitCode, 0) << home_.Log();
    EXPECT_TRUE(SameBytes(TestGnupg::ReadFile(home_.File("plain")), data));
    // DECRYPTION_INFO <mdc method> <cipher>: method 2 is the SHA-1 modification detection code.
    EXPECT_TRUE(TestGnupg::HasStatus(run.output, std::string("DECRYPTION_INFO 2 ") + test.cipher)) << run.output;
    EXPECT_TRUE(TestGnupg::HasStatus(run.output, "DECRYPTION_OKAY")) << run.output;
    EXPECT_EQ(TestGnupg::HasStatus(run.output, std::string("GOODSIG ")), test.signedByCarol) << run.output;
  }
}

TEST_P(MessageGnupg, GnupgVerifiesOurDetachedSignatures) {
  const std::string data = RandomData(20000);
  const std::string dataFile = home_.File("data");
  WriteFile(dataFile, data);
  struct Case {
    const char* name;
    bool dsa;
    bool armor;
  };
  const Case cases[] = {{"DSA-1024, armored", true, true}, {"DSA-1024, binary", true, false},
                        {"Ed25519, armored", false, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const KeyObjRef signer = FirstKey(test.dsa ? DsaElGamal() : Ed25519());
    ASSERT_EQ(Encode({InFile(dataFile), OutFile(home_.File("data.sig")), DetachedSig(), SignWith(signer),
                      Armor(test.armor), Version()}),
              0);
    const auto run = Gpg("--verify " + home_.QuotedFile("data.sig") + " " + home_.QuotedFile("data"));
    EXPECT_EQ(run.exitCode, 0) << home_.Log();
    // VALIDSIG fields: fingerprint, date, time, expiry, version, reserved,
    // public-key algorithm, hash algorithm (8 = SHA-256), class.
    const std::vector<std::string> valid = TestGnupg::StatusFields(run.output, "VALIDSIG");
    ASSERT_GE(valid.size(), 8u) << run.output;
    EXPECT_EQ(valid[7], "8") << "hash algorithm";

    WriteFile(home_.File("changed"), data.substr(0, data.size() - 1));
    EXPECT_NE(Gpg("--verify " + home_.QuotedFile("data.sig") + " " + home_.QuotedFile("changed")).exitCode, 0);
  }
}

TEST_P(MessageGnupg, WeDecryptGnupgsMessages) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef carol = Ed25519();
  const KeyObjRef carolKey = FirstKey(carol);
  const KeyObjRef aliceKey = FirstKey(alice);
  struct Case {
    const char* name;
    std::string arguments;
    KeyObjRef signer;  // null: not signed
    std::size_t size = 30000;
  };
  const std::string toAlice = std::string("--recipient ") + kDsaElGamal.fingerprint;
  const Case cases[] = {
      {"default cipher", toAlice + " --encrypt", nullptr},
      {"CAST5, armored", toAlice + " --cipher-algo CAST5 --armor --encrypt", nullptr},
      {"signed by Carol", toAlice + " --local-user " + kEd25519.fingerprint + " --sign --encrypt", carolKey},
      // GnuPG signs with SHA-1 for a DSA-1024 key unless told otherwise.
      {"signed by Alice's DSA-1024 key", toAlice + " --local-user " + kDsaElGamal.fingerprint + " --sign --encrypt",
       aliceKey},
      {"several decryption chunks, not compressed", toAlice + " --compress-algo none --encrypt", nullptr, 5 << 20},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string data = TextData(test.size);
    WriteFile(home_.File("plain"), data);
    const auto made = Gpg("--yes --output " + home_.QuotedFile("message") + " " + test.arguments + " " +
                          home_.QuotedFile("plain"));
    ASSERT_EQ(made.exitCode, 0) << home_.Log();
    const Decoded decoded = DecodeBuffer(ReadFile(home_.File("message")), {KeysOf(alice), KeysOf(carol), Passphrase()});
    ASSERT_EQ(decoded.result, 0);
    EXPECT_TRUE(SameBytes(decoded.data, data));
    ASSERT_EQ(decoded.events.size(), test.signer != nullptr ? 1u : 0u);
    if (test.signer != nullptr) {
      EXPECT_EQ(decoded.events[0].verified, 1);
      EXPECT_EQ(decoded.events[0].signingKey, test.signer);
      EXPECT_EQ(EventKeyID(decoded.events[0]), KeyIDOfKey(test.signer));
    }
  }
}

TEST_P(MessageGnupg, WeVerifyGnupgsSignatures) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(7000);
  WriteFile(home_.File("data"), data);
  struct Case {
    const char* name;
    std::string arguments;
    KeySetRef signer;
    std::int32_t hash;  // OpenPGP number: 2 SHA-1, 8 SHA-256, 10 SHA-512
  };
  const std::string asAlice = std::string("--local-user ") + kDsaElGamal.fingerprint;
  const Case cases[] = {
      {"Ed25519, SHA-512", std::string("--digest-algo SHA512 --local-user ") + kEd25519.fingerprint, carol, 10},
      {"Ed25519, armored", std::string("--armor --digest-algo SHA256 --local-user ") + kEd25519.fingerprint, carol,
       8},
      // GnuPG 2.2 signs with SHA-1 for a 160-bit DSA key unless told, and
      // accepts such signatures; so do we.
      {"DSA-1024, GnuPG's choice of hash", asAlice, alice, 2},
      {"DSA-1024 with SHA-1", "--digest-algo SHA1 " + asAlice, alice, 2},
      {"DSA-1024 with SHA-256", "--digest-algo SHA256 " + asAlice, alice, 8},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto made =
        Gpg("--yes --output " + home_.QuotedFile("data.sig") + " " + test.arguments + " --detach-sign " +
            home_.QuotedFile("data"));
    ASSERT_EQ(made.exitCode, 0) << home_.Log();
    const std::string signature = ReadFile(home_.File("data.sig"));
    const Decoded good = VerifyBuffers(data, signature, {KeysOf(alice), KeysOf(carol)});
    EXPECT_EQ(good.result, 0);
    ASSERT_EQ(good.events.size(), 1u);
    EXPECT_EQ(good.events[0].verified, 1);
    EXPECT_EQ(good.events[0].signingKey, FirstKey(test.signer));
    EXPECT_EQ(good.events[0].hashAlgorithm, test.hash);
    const Decoded changed = VerifyBuffers(data + "!", signature, {KeysOf(alice), KeysOf(carol)});
    ASSERT_EQ(changed.events.size(), 1u);
    EXPECT_EQ(changed.events[0].verified, 0);
  }

  // A clear-signed text decodes to the text, with its signature reported.
  const std::string text = "A text signed in the clear.\nIts last line ends too.\n";
  WriteFile(home_.File("text"), text);
  const auto made = Gpg(std::string("--yes --output ") + home_.QuotedFile("text.asc") + " --local-user " +
                        kEd25519.fingerprint + " --clearsign " + home_.QuotedFile("text"));
  ASSERT_EQ(made.exitCode, 0) << home_.Log();
  const Decoded decoded = DecodeBuffer(ReadFile(home_.File("text.asc")), {KeysOf(carol)});
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.data, text);
  ASSERT_EQ(decoded.events.size(), 1u);
  EXPECT_EQ(decoded.events[0].verified, 1);
}

// GnuPG's judgement of a message: true when it decrypts it.
bool GnupgDecrypts(TestGnupg::Home& home, const std::string& message) {
  WriteFile(home.File("judged"), message);
  return TestGnupg::ReadFrom(home.WithPassphrase(kPassphrase, "--trust-model always --output /dev/null --decrypt " +
                                                                  home.QuotedFile("judged")))
             .exitCode == 0;
}

// Binary messages that break the message grammar, and armor around them,
// are refused on both roads as GnuPG refuses them; what GnuPG passes over
// after an armor's end line is passed over too.
TEST_P(MessageGnupg, OnlyOneWholeMessageIsRead) {
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(3000);
  WriteFile(home_.File("plain"), data);
  // The same broken bytes reach the bulk road (to an RSA or an ECDH key,
  // binary or armored) and RNP's (the bulk road off).
  const auto made = [&](const KeyTesting::TestKey& key) {
    const auto run = Gpg("--yes --output " + home_.QuotedFile("message") + " --recipient " + key.fingerprint +
                         " --encrypt " + home_.QuotedFile("plain"));
    EXPECT_EQ(run.exitCode, 0) << home_.Log();
    return ReadFile(home_.File("message"));
  };
  const std::string toRita = made(KeyTesting::kRsaSecret);
  const std::string toCarol = made(kEd25519);
  const auto armored = [&](const std::string& binary) {
    WriteFile(home_.File("binary"), binary);
    std::string text = TestGnupg::ReadFrom(home_.Gpg("--enarmor < " + home_.QuotedFile("binary"))).output;
    for (const char* edge : {"BEGIN", "END"}) {
      const std::string from = std::string("-----") + edge + " PGP ARMORED FILE-----";
      const std::size_t at = text.find(from);
      if (at != std::string::npos) text.replace(at, from.size(), std::string("-----") + edge + " PGP MESSAGE-----");
    }
    return text;
  };
  using Change = std::function<std::string(const std::string&)>;
  const auto encrypted = [](const std::string& message) {
    for (const PacketSpan& packet : OuterPackets(message)) {
      if (packet.tag == 18) return packet;
    }
    return PacketSpan{};
  };
  const auto lengthChanged = [&](int by) -> Change {
    return [&, by](const std::string& message) {
      const PacketSpan packet = encrypted(message);
      return WithBodyLength(message, packet, static_cast<std::size_t>(static_cast<int>(packet.end - packet.body) + by));
    };
  };
  struct Case {
    const char* name;
    Change change;
    SdkError expected;
  };
  const Case cases[] = {
      {"the message as made", [](const std::string& message) { return message; }, 0},
      {"text after it", [](const std::string& message) { return message + "garbage\n"; },
       TarnwickEngine::kPGPError_CorruptData},
      {"a zero byte after it", [](const std::string& message) { return message + std::string(1, '\0'); },
       TarnwickEngine::kPGPError_CorruptData},
      {"the message twice", [](const std::string& message) { return message + message; },
       TarnwickEngine::kPGPError_CorruptData},
      {"a second encrypted packet",
       [&](const std::string& message) {
         const PacketSpan packet = encrypted(message);
         return message + message.substr(packet.start, packet.end - packet.start);
       },
       TarnwickEngine::kPGPError_CorruptData},
      {"encrypted length one more", lengthChanged(1), TarnwickEngine::kPGPError_CorruptData},
      {"encrypted length one less", lengthChanged(-1), TarnwickEngine::kPGPError_CorruptData},
      {"encrypted length 16 more", lengthChanged(16), TarnwickEngine::kPGPError_CorruptData},
      {"encrypted length 16 less", lengthChanged(-16), TarnwickEngine::kPGPError_CorruptData},
  };
  struct Road {
    const char* name;
    const std::string& message;
    bool armor;
    bool bulk;  // for the message as made; false: the bulk road off
  };
  const Road roads[] = {{"binary to RSA", toRita, false, true},
                        {"binary to ECDH", toCarol, false, true},
                        {"binary to ECDH, RNP's road", toCarol, false, false},
                        {"armored to RSA", toRita, true, true},
                        {"armored to ECDH", toCarol, true, true},
                        {"armored to ECDH, RNP's road", toCarol, true, false}};
  for (const Case& test : cases) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(test.name) + ", " + road.name);
      const std::string binary = test.change(road.message);
      const std::string message = road.armor ? armored(binary) : binary;
      ASSERT_FALSE(message.empty());
      if (road.bulk) {
        EXPECT_EQ(GnupgDecrypts(home_, message), test.expected == 0) << "GnuPG's verdict";
      }
      std::optional<RnpDecodesOnly> rnpOnly;
      if (!road.bulk) rnpOnly.emplace();
      const std::size_t before = TarnwickEngine::BulkDecryptionCount();
      const Decoded decoded = DecodeBuffer(message, {KeysOf(rita), KeysOf(carol), Passphrase()});
      EXPECT_EQ(decoded.result, test.expected);
      EXPECT_TRUE(SameBytes(decoded.data, test.expected == 0 ? data : ""));
      if (!road.bulk || test.expected == 0) {
        EXPECT_EQ(TarnwickEngine::BulkDecryptionCount() - before, road.bulk ? 1u : 0u) << "the road taken";
      }
    }
  }

  // Around armor GnuPG reads on only into another armored block.
  const std::string armor = armored(toCarol);
  struct Surrounding {
    const char* name;
    std::string message;
    SdkError expected;
  };
  const Surrounding surroundings[] = {
      {"text before the armor", "Some text before it.\n\n" + armor, 0},
      {"text after the end line", armor + "garbage after the end\n", 0},
      {"binary after the end line", armor + toRita, 0},
      {"two armored messages", armor + armor, TarnwickEngine::kPGPError_CorruptData},
      {"the armor's checksum changed", [&] {
         std::string changed = armor;
         const std::size_t at = changed.rfind("\n=") + 2;
         changed[at] = changed[at] == 'A' ? 'B' : 'A';
         return changed;
       }(), TarnwickEngine::kPGPError_CorruptData},
  };
  for (const Surrounding& test : surroundings) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(GnupgDecrypts(home_, test.message), test.expected == 0) << "GnuPG's verdict";
    const Decoded decoded = DecodeBuffer(test.message, {KeysOf(carol), Passphrase()});
    EXPECT_EQ(decoded.result, test.expected);
    EXPECT_TRUE(SameBytes(decoded.data, test.expected == 0 ? data : ""));
  }
}

// An armored message to an RSA and an ECDH key: with either key it is
// decrypted in bulk, and by RNP with the bulk road off; whatever is done to
// the armor, both roads give the same result and data, and refuse what
// GnuPG refuses.
TEST_P(MessageGnupg, ArmoredMessagesReadAlikeOnBothRoads) {
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  // Random data, so that the armor is long and damage in its middle lands
  // well inside the encrypted data.
  const std::string data = RandomData(300000, 7);
  const std::string armor = ToRsaAndEcdh(data, "--armor");
  ASSERT_EQ(armor.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  const auto changedAt = [&](std::size_t at, char to) {
    std::string changed = armor;
    changed[at] = changed[at] == to ? static_cast<char>(to + 1) : to;
    return changed;
  };
  const auto withLineEnds = [&](const std::string& eol) {
    std::string text;
    for (std::size_t at = 0, next; at < armor.size(); at = next + 1) {
      next = armor.find('\n', at);
      if (next == std::string::npos) next = armor.size();
      text += armor.substr(at, next - at) + (next < armor.size() ? eol : "");
    }
    return text;
  };
  // GnuPG also takes armor cut off after its checksum line; both roads here
  // refuse armor without its end line, as they refuse any armor cut short.
  struct Case {
    const char* name;
    std::string message;
    SdkError expected;
    bool gnupgDecrypts;
  };
  const Case cases[] = {
      {"as made", armor, 0, true},
      {"CR LF line ends", withLineEnds("\r\n"), 0, true},
      {"text before the block", "Hello,\nthe message:\n\n" + armor, 0, true},
      {"text after the block", armor + "-- \nsignature of the mail\n", 0, true},
      {"the checksum changed", changedAt(armor.rfind("\n=") + 2, 'A'), TarnwickEngine::kPGPError_CorruptData, false},
      {"a character outside base64 in the middle", changedAt(armor.size() / 2, '*'),
       TarnwickEngine::kPGPError_CorruptData, false},
      {"a base64 character changed in the middle", changedAt(armor.size() / 2, 'Q'),
       TarnwickEngine::kPGPError_CorruptData, false},
      {"cut in the middle", armor.substr(0, armor.size() / 2), TarnwickEngine::kPGPError_CorruptData, false},
      {"cut before the end line", armor.substr(0, armor.find("-----END")), TarnwickEngine::kPGPError_CorruptData,
       true},
      {"a second block after it", armor + armor, TarnwickEngine::kPGPError_CorruptData, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(GnupgDecrypts(home_, test.message), test.gnupgDecrypts) << "GnuPG's verdict";
    DecodesAlikeOnBothRoads(test.message, test.expected, data, rita, carol);
  }
}

// A message long enough that the bulk road has several chunks in flight
// when the damage is read: a cut or a changed byte anywhere, up to the
// detection code's last octet, fails alike on both roads, with nothing
// written, as GnuPG refuses it.
TEST_P(MessageGnupg, DamageInALongMessageFailsAlikeOnBothRoads) {
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = RandomData(3 << 20, 9);
  const std::string message = ToRsaAndEcdh(data, "--compress-algo none");
  ASSERT_FALSE(message.empty());
  const std::size_t size = message.size();
  const auto changedAt = [&](std::size_t at) {
    std::string changed = message;
    changed[at] = static_cast<char>(changed[at] ^ 0x40);
    return changed;
  };
  struct Case {
    const char* name;
    std::string message;
    SdkError expected;
  };
  const Case cases[] = {
      {"as made", message, 0},
      {"cut in a chunk in flight", message.substr(0, size * 3 / 5), TarnwickEngine::kPGPError_CorruptData},
      {"cut inside the detection code", message.substr(0, size - 9), TarnwickEngine::kPGPError_CorruptData},
      {"a byte changed in a later chunk", changedAt(size * 2 / 3), TarnwickEngine::kPGPError_IntegrityCheckFailed},
      {"the detection code's last octet changed", changedAt(size - 1),
       TarnwickEngine::kPGPError_IntegrityCheckFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(GnupgDecrypts(home_, test.message), test.expected == 0) << "GnuPG's verdict";
    DecodesAlikeOnBothRoads(test.message, test.expected, data, rita, carol);
  }
}

// gpg --throw-keyids writes key ID zero into the session-key packets; the
// decode then tries every secret key of the packet's algorithm, as gpg does.
TEST_P(MessageGnupg, HiddenRecipientsAreFoundAmongOurSecretKeys) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const KeySetRef bob = ImportFile(KeyTesting::kRsa);  // public only
  const std::string data = TextData(40000);
  WriteFile(home_.File("plain"), data);
  const auto to = [](const KeyTesting::TestKey& key) { return std::string(" --recipient ") + key.fingerprint; };
  struct Case {
    const char* name;
    std::string recipients;
    std::vector<KeySetRef> keys;
    const char* passphrase;
    bool bulk;
    SdkError expected;
  };
  const std::vector<Case> cases = {
      {"RSA", to(KeyTesting::kRsaSecret), {alice, rita, carol}, kPassphrase, true, 0},
      {"ElGamal", to(kDsaElGamal), {rita, carol, alice}, kPassphrase, true, 0},
      {"RSA, only key given", to(KeyTesting::kRsaSecret), {rita}, kPassphrase, true, 0},
      {"ECDH", to(kEd25519), {alice, rita, carol}, kPassphrase, true, 0},
      {"RSA, armored", to(KeyTesting::kRsaSecret) + " --armor", {alice, rita}, kPassphrase, true, 0},
      {"RSA and ECDH, ECDH key given", to(KeyTesting::kRsaSecret) + to(kEd25519), {carol}, kPassphrase, true, 0},
      {"RSA and ECDH, RSA key given", to(KeyTesting::kRsaSecret) + to(kEd25519), {rita}, kPassphrase, true, 0},
      {"ElGamal and ECDH, armored", to(kDsaElGamal) + to(kEd25519) + " --armor", {carol, alice}, kPassphrase, true,
       0},
      {"RSA, wrong passphrase", to(KeyTesting::kRsaSecret), {rita}, "wrong", false,
       TarnwickEngine::kPGPError_BadPassphrase},
      {"RSA, not for any key given", to(KeyTesting::kRsaSecret), {alice, carol, bob}, kPassphrase, false,
       TarnwickEngine::kPGPError_SecretKeyNotFound},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto made = Gpg("--yes --throw-keyids --output " + home_.QuotedFile("message") + test.recipients +
                          " --encrypt " + home_.QuotedFile("plain"));
    ASSERT_EQ(made.exitCode, 0) << home_.Log();
    const std::string message = ReadFile(home_.File("message"));
    for (const PacketSpan& packet : OuterPackets(message)) {
      if (packet.tag == 1) {
        ASSERT_EQ(message.substr(packet.body + 1, 8), std::string(8, '\0')) << "a key ID shows";
      }
    }
    const auto peer = Gpg("--output /dev/null --decrypt " + home_.QuotedFile("message"));
    EXPECT_EQ(peer.exitCode, 0) << home_.Log();
    OptionLists options{sdk().PGPOPassphrase(context(), test.passphrase)};
    for (KeySetRef keys : test.keys) options.push_back(KeysOf(keys));
    const std::size_t before = TarnwickEngine::BulkDecryptionCount();
    const Decoded decoded = DecodeBuffer(message, options);
    EXPECT_EQ(decoded.result, test.expected);
    EXPECT_TRUE(SameBytes(decoded.data, test.expected == 0 ? data : ""));
    EXPECT_EQ(TarnwickEngine::BulkDecryptionCount() - before, test.bulk ? 1u : 0u);
  }
}

// The caller's explicit consent to read stored messages without integrity
// protection, for the lifetime of this object.
class UnprotectedAllowed {
 public:
  UnprotectedAllowed() { setenv("TARNWICK_ALLOW_UNPROTECTED", "1", 1); }
  ~UnprotectedAllowed() { unsetenv("TARNWICK_ALLOW_UNPROTECTED"); }
  UnprotectedAllowed(const UnprotectedAllowed&) = delete;
  UnprotectedAllowed& operator=(const UnprotectedAllowed&) = delete;
};

// The message with "100" in its literal data turned into "199" (CFB lets
// whoever knows the text do that): binary, not compressed, literal data
// named "plain" right after the random prefix.
std::string AmountRaised(const std::string& message, std::size_t blockSize) {
  for (const PacketSpan& packet : OuterPackets(message)) {
    if (packet.tag != 9) continue;
    constexpr std::size_t kLiteralHeader = 2 + 1 + 1 + 5 + 4;
    const std::size_t digits = packet.body + blockSize + 2 + kLiteralHeader + std::string("amount of 1").size();
    std::string changed = message;
    for (std::size_t at : {digits, digits + 1}) changed[at] = static_cast<char>(changed[at] ^ ('0' ^ '9'));
    return changed;
  }
  return {};
}

TEST_P(MessageGnupg, MessagesWithoutIntegrityProtectionAreRefused) {
  const KeySetRef alice = DsaElGamal();
  const std::string data = "amount of 100 EUR\n";
  WriteFile(home_.File("plain"), data);
  const std::string toAlice = std::string(" --recipient ") + kDsaElGamal.fingerprint + " --encrypt";
  struct Case {
    const char* name;
    std::string arguments;
    bool toAlice;
    std::size_t blockSize;  // 0: armored
    SdkError expected;
  };
  const Case cases[] = {
      {"AES with integrity protection", "--cipher-algo AES --symmetric", false, 0, 0},
      {"AES without, passphrase", "--rfc2440 --cipher-algo AES --symmetric", false, 16,
       TarnwickEngine::kPGPError_NotIntegrityProtected},
      {"CAST5 without, passphrase", "--rfc2440 --cipher-algo CAST5 --symmetric", false, 8,
       TarnwickEngine::kPGPError_NotIntegrityProtected},
      {"AES-256 without, to Alice", "--rfc2440 --cipher-algo AES256" + toAlice, true, 16,
       TarnwickEngine::kPGPError_NotIntegrityProtected},
      {"CAST5 without, to Alice, armored", "--rfc2440 --cipher-algo CAST5 --armor" + toAlice, true, 0,
       TarnwickEngine::kPGPError_NotIntegrityProtected},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto made = TestGnupg::ReadFrom(home_.WithPassphrase(
        "sesame", "--yes --trust-model always --compress-algo none --output " + home_.QuotedFile("message") + " " + test.arguments + " " +
                      home_.QuotedFile("plain")));
    ASSERT_EQ(made.exitCode, 0) << home_.Log();
    const std::string message = ReadFile(home_.File("message"));
    const auto options = [&] { return test.toAlice ? OptionLists{KeysOf(alice), Passphrase()} : OptionLists{Passphrase("sesame")}; };
    // GnuPG refuses what has no integrity protection.
    const auto peer = TestGnupg::ReadFrom(home_.WithPassphrase(
        test.toAlice ? kPassphrase : "sesame", "--decrypt " + home_.QuotedFile("message") + " >/dev/null"));
    EXPECT_EQ(peer.exitCode == 0, test.expected == 0) << home_.Log();

    const Decoded decoded = DecodeBuffer(message, options());
    EXPECT_EQ(decoded.result, test.expected);
    EXPECT_EQ(decoded.data, test.expected == 0 ? data : "");
    const std::string raised = test.blockSize == 0 || test.expected == 0 ? "" : AmountRaised(message, test.blockSize);
    if (!raised.empty()) {
      const Decoded changed = DecodeBuffer(raised, options());
      EXPECT_EQ(changed.result, test.expected);
      EXPECT_EQ(changed.data, "");
    }

    const UnprotectedAllowed allowed;
    const Decoded stored = DecodeBuffer(message, options());
    EXPECT_EQ(stored.result, 0);
    EXPECT_EQ(stored.data, data);
    // What the consent lets through: the change goes unnoticed.
    if (!raised.empty()) {
      EXPECT_EQ(DecodeBuffer(raised, options()).data, "amount of 199 EUR\n");
    }
  }
}

// What GnuPG sees does not depend on the generation; the decode options of
// both are tried elsewhere.
INSTANTIATE_TEST_SUITE_P(SdkLibrary, MessageGnupg, ::testing::Values(Generation::KeySet), GenerationParamName);

}  // namespace
}  // namespace MessageTesting
