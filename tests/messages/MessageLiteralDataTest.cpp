// The literal data of a bulk decode, bare or compressed, as the engine writes
// it out itself, held against RNP reading the same plaintext after bulk
// decryption and against RNP's road alone: GnuPG's messages of every
// compression and literal form, and messages whose plaintext is made here
// (damaged or cut compressed data, packets RNP reads instead) sealed with the
// session key of a GnuPG message. Skipped where gpg is missing.
#include <botan/hex.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Diagnostics.h"
#include "tests/messages/MessageTest.h"
#include "tests/messages/Packets.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"

namespace MessageTesting {
namespace {

using DecryptTest::Bytes;
using DecryptTest::Compressed;
using DecryptTest::CompressedPacket;
using DecryptTest::Framing;
using DecryptTest::Joined;
using DecryptTest::StoredDeflate;
using KeyTesting::kPassphrase;
using KeyTesting::kRsaSecret;
using TarnwickEngine::kPGPError_CorruptData;

using RnpReadsPlaintext = BulkRoadOff<TarnwickEngine::EnableEngineLiteralData>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes LiteralBody(char format, const std::string& data) { return DecryptTest::LiteralBody(format, BytesOf(data)); }


class MessageLiteralData : public TestGnupg::HomeSuite<MessageTest> {
 protected:
  MessageLiteralData() : HomeSuite("literal") {}
  void FillHome() override {
    ASSERT_EQ(TestGnupg::WriteTo(home_.WithPassphrase(kPassphrase, "--import"), KeyTesting::ReadKeyFile(kRsaSecret.file)),
              0)
        << home_.Log();
    rita_ = ImportFile(kRsaSecret);
  }

  TestGnupg::CommandResult Gpg(const std::string& arguments) {
    return TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--trust-model always --status-fd 1 " + arguments));
  }

  // GnuPG's message to the RSA test key; with fromStdin, gpg reads the data
  // from a pipe (and writes partial lengths).
  std::string GnupgMessage(const std::string& data, const std::string& options, bool fromStdin = false) {
    WriteFile(home_.File("plain"), data);
    const std::string encrypt = "--yes " + options + " --output " + home_.QuotedFile("message") + " --recipient " +
                                kRsaSecret.fingerprint + " --encrypt";
    const int made = fromStdin ? TestGnupg::WriteTo(home_.WithPassphrase(kPassphrase, "--trust-model always " + encrypt),
                                                    data)
                               : Gpg(encrypt + " " + home_.QuotedFile("plain")).exitCode;
    EXPECT_EQ(made, 0) << home_.Log();
    return made == 0 ? ReadFile(home_.File("message")) : std::string();
  }

  // What GnuPG decrypts the message to; nullopt when it fails.
  std::optional<std::string> GnupgDecrypted(const std::string& message) {
    WriteFile(home_.File("judged"), message);
    std::filesystem::remove(home_.File("decrypted"));
    if (Gpg("--output " + home_.QuotedFile("decrypted") + " --decrypt " + home_.QuotedFile("judged")).exitCode != 0) {
      return std::nullopt;
    }
    return ReadFile(home_.File("decrypted"));
  }

  // GnuPG's AES-256 message to the RSA key with its plaintext replaced: the
  // session-key packet kept, the data sealed anew with its session key.
  std::string Sealed(const Bytes& plaintext) {
    if (sessionPackets_.empty()) {
      const std::string message = GnupgMessage("x", "--cipher-algo AES256 --compress-algo none");
      WriteFile(home_.File("base"), message);
      const auto shown = Gpg("--show-session-key --output /dev/null --decrypt " + home_.QuotedFile("base"));
      const std::vector<std::string> fields = TestGnupg::StatusFields(shown.output, "SESSION_KEY");
      EXPECT_FALSE(fields.empty()) << shown.output;
      if (fields.empty() || fields[0].rfind("9:", 0) != 0) return std::string();
      sessionKey_ = Botan::hex_decode(fields[0].substr(2));
      for (const PacketSpan& packet : OuterPackets(message)) {
        if (packet.tag == 18) break;
        sessionPackets_ += message.substr(packet.start, packet.end - packet.start);
      }
    }
    const Bytes data = DecryptTest::Frame(18, DecryptTest::Seal(plaintext, "AES-256", sessionKey_),
                                          Framing::FiveOctetLength);
    return sessionPackets_ + TextOf(data);
  }

  struct Expected {
    SdkError result = 0;
    std::string data;          // when result is 0
    bool engineWrites = true;  // the engine's literal data road takes it
    // RNP alone stops inside the data, so that data whose integrity holds
    // but whose compressed stream fails is taken as changed there.
    std::optional<SdkError> rnpAlone = std::nullopt;
  };

  // Each road decodes the message alike: the engine's literal data, RNP
  // reading the bulk-decrypted plaintext, RNP alone.
  void DecodesAlikeOnEveryRoad(const std::string& message, const Expected& expected) {
    enum class Road { EngineLiteralData, RnpReadsPlaintext, RnpAlone };
    for (const Road road : {Road::EngineLiteralData, Road::RnpReadsPlaintext, Road::RnpAlone}) {
      SCOPED_TRACE(road == Road::EngineLiteralData   ? "the engine writes the literal data"
                   : road == Road::RnpReadsPlaintext ? "RNP reads the plaintext"
                                                     : "RNP alone");
      std::optional<RnpReadsPlaintext> rnpPlaintext;
      std::optional<RnpDecodesOnly> rnpOnly;
      if (road == Road::RnpReadsPlaintext) rnpPlaintext.emplace();
      if (road == Road::RnpAlone) rnpOnly.emplace();
      const std::size_t bulkBefore = TarnwickEngine::BulkDecryptionCount();
      const std::size_t literalBefore = TarnwickEngine::EngineLiteralDataCount();
      const Decoded decoded = DecodeBuffer(message, {KeysOf(rita_), Passphrase()});
      EXPECT_EQ(TarnwickEngine::BulkDecryptionCount() - bulkBefore, road == Road::RnpAlone ? 0u : 1u);
      EXPECT_EQ(TarnwickEngine::EngineLiteralDataCount() - literalBefore,
                road == Road::EngineLiteralData && expected.engineWrites ? 1u : 0u)
          << "the road taken";
      const SdkError result = road == Road::RnpAlone ? expected.rnpAlone.value_or(expected.result) : expected.result;
      EXPECT_EQ(decoded.result, result);
      EXPECT_TRUE(SameBytes(decoded.data, result == 0 ? expected.data : ""));
    }
  }

  KeySetRef rita_ = nullptr;
  std::string sessionPackets_;
  Bytes sessionKey_;
};

// GnuPG's own messages: every compression it writes, text and binary literal
// data, fixed and partial lengths, one chunk and several.
TEST_P(MessageLiteralData, GnupgsMessagesReadAlikeOnEveryRoad) {
  struct Case {
    const char* name;
    std::string data;
    std::string options;
    bool fromStdin = false;
    bool engineWrites = true;
    bool textMode = false;
  };
  const std::string text = TextData(200000);
  const std::string random = RandomData(150000, 4);
  const std::string longText = TextData(5 << 20);
  const Case cases[] = {
      {"not compressed, from a file", random, "--compress-algo none"},
      {"not compressed, from a pipe", random, "--compress-algo none", true},
      {"ZIP", text, "--compress-algo zip"},
      {"ZLIB", text, "--compress-algo zlib"},
      {"BZip2", text, "--compress-algo bzip2"},
      {"ZLIB, from a pipe", text, "--compress-algo zlib", true},
      {"ZLIB of random data", random, "--compress-algo zlib"},
      {"text mode", text, "--textmode --compress-algo none", false, true, true},
      {"text mode, ZIP", text, "--textmode --compress-algo zip", false, true, true},
      {"ZLIB, several chunks", longText, "--compress-algo zlib"},
      {"BZip2, several chunks", longText, "--compress-algo bzip2"},
      {"not compressed, several chunks, from a pipe", longText, "--compress-algo none", true},
      {"empty", "", "--compress-algo zip"},
      {"signed: RNP reads it", text, "--local-user " + std::string(kRsaSecret.fingerprint) + " --sign", false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string message = GnupgMessage(test.data, test.options, test.fromStdin);
    ASSERT_FALSE(message.empty());
    const std::optional<std::string> decrypted = GnupgDecrypted(message);
    ASSERT_TRUE(decrypted.has_value()) << home_.Log();
    ASSERT_TRUE(SameBytes(*decrypted, test.data)) << "GnuPG's reading";
    // Text mode's literal data holds CR LF line ends, which GnuPG turns back
    // into the system's; every road here writes the literal data as it is.
    std::string literal = test.data;
    if (test.textMode) {
      literal.clear();
      for (const char c : test.data) literal += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    DecodesAlikeOnEveryRoad(message, {0, literal, test.engineWrites});
  }
}

// Plaintext made here, sealed with a GnuPG message's session key so that the
// data's integrity holds: what the compressed or literal data itself does
// wrong fails alike on every road, with nothing written.
TEST_P(MessageLiteralData, MadePlaintextReadsAlikeOnEveryRoad) {
  const std::string data = TextData(300000);
  const Bytes literal = LiteralBody('b', data);
  const Bytes deflate = Compressed("deflate", DecryptTest::Frame(11, literal, Framing::FiveOctetLength));
  const Bytes zlib = Compressed("zlib", DecryptTest::Frame(11, literal, Framing::PartialChunks, 4096));
  const Bytes bzip2 = Compressed("bzip2", DecryptTest::Frame(11, literal, Framing::OldToEndOfInput));
  const Bytes framedLiteral = DecryptTest::Frame(11, literal, Framing::FiveOctetLength);
  const Bytes stored = StoredDeflate(framedLiteral);
  const Bytes damaged = StoredDeflate(framedLiteral, 2);
  Bytes damagedAtOnce = deflate;
  damagedAtOnce[0] = 0xFF;  // a block type that does not exist
  const Bytes cut(deflate.begin(), deflate.begin() + static_cast<std::ptrdiff_t>(deflate.size() * 3 / 4));
  Bytes badAdler = zlib;
  badAdler.back() ^= 0x01;
  const Bytes marker = DecryptTest::Frame(10, BytesOf("PGP"), Framing::OldFourOctet);

  const auto Failing = [](bool engineWrites = true) {
    return Expected{kPGPError_CorruptData, "", engineWrites, TarnwickEngine::kPGPError_IntegrityCheckFailed};
  };
  struct Case {
    const char* name;
    Bytes plaintext;
    Expected expected;
    bool gnupgAgrees;  // GnuPG gives the same verdict
  };
  const Case cases[] = {
      {"literal data, fixed length", DecryptTest::Frame(11, literal, Framing::FiveOctetLength), {0, data}, true},
      {"literal data, partial lengths", DecryptTest::Frame(11, literal, Framing::PartialChunks, 512), {0, data}, true},
      {"text literal data", DecryptTest::Frame(11, LiteralBody('t', data), Framing::OldFourOctet), {0, data}, true},
      {"ZIP, fixed length", CompressedPacket(1, deflate, Framing::FiveOctetLength), {0, data}, true},
      {"ZLIB, partial lengths", CompressedPacket(2, zlib, Framing::PartialChunks, 1024), {0, data}, true},
      {"BZip2, to the end", CompressedPacket(3, bzip2, Framing::OldToEndOfInput), {0, data}, true},
      {"ZIP of stored blocks", CompressedPacket(1, stored, Framing::PartialChunks, 65536), {0, data}, true},
      {"damaged deflate stream", CompressedPacket(1, damaged, Framing::OldToEndOfInput), Failing(), true},
      {"deflate stream damaged at its start: RNP reads it", CompressedPacket(1, damagedAtOnce, Framing::OldToEndOfInput),
       Failing(false), true},
      {"compressed packet cut", CompressedPacket(1, cut, Framing::OldToEndOfInput), Failing(), true},
      {"ZLIB check value changed", CompressedPacket(2, badAdler, Framing::FiveOctetLength), Failing(), true},
      {"unknown compression algorithm: RNP reads it", CompressedPacket(110, deflate, Framing::FiveOctetLength),
       Failing(false), true},
      {"a marker first: RNP reads it", Joined({marker, DecryptTest::Frame(11, literal, Framing::FiveOctetLength)}),
       {0, data, false}, false},
      {"unknown literal format: RNP reads it", DecryptTest::Frame(11, LiteralBody('x', data), Framing::FiveOctetLength),
       Failing(false), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string message = Sealed(test.plaintext);
    ASSERT_FALSE(message.empty());
    if (test.gnupgAgrees) {
      EXPECT_EQ(GnupgDecrypted(message).has_value(), test.expected.result == 0) << "GnuPG's verdict";
    }
    DecodesAlikeOnEveryRoad(message, test.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(SdkLibrary, MessageLiteralData, ::testing::Values(Generation::KeySet), GenerationParamName);

}  // namespace
}  // namespace MessageTesting
