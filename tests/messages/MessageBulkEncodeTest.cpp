// Encrypt-only encodes that the engine writes itself (to RSA and ElGamal
// keys, stored), against the same encodes through RNP: both decode to the
// data with our decoder and with GnuPG, with the same cipher and the same
// literal data packet, around every framing and chunk boundary; and both fail
// alike, leaving nothing behind. GnuPG's checks are skipped where it is missing.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Diagnostics.h"
#include "engine/messages/BulkEncryption.h"
#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"

namespace MessageTesting {
namespace {

using TarnwickEngine::kPGPError_FileWriteFailed;
using TarnwickEngine::kPGPError_OutputTooLarge;
using TarnwickEngine::Messages::kBulkChunkSize;
using TarnwickEngine::Messages::kBulkReadSize;

constexpr std::size_t kPart = 8192;
// Two octets of packet header and the 20 of a SHA-1 digest.
constexpr std::size_t kMdcPacket = 22;
// One, one and four octets; the file name is taken to be empty.
constexpr std::size_t kLiteralHeader = 6;  // format, name length, date

// The plaintext inside the encryption for size data bytes: random prefix,
// literal packet in 8 KiB parts, detection code.
std::size_t PlaintextSize(std::size_t size, std::size_t blockSize) {
  const std::size_t body = kLiteralHeader + size;
  // A body that fills its last part exactly gets no empty part after it, which is why one is
  // subtracted. A body of 8192 gives no partial parts and a last length of 8192; 8193 gives one
  // part and a last length of 1.
  const std::size_t parts = body > kPart ? (body - 1) / kPart : 0;
  const std::size_t last = body - parts * kPart;
  // Adds the prefix, the tag octet, one length octet for each partial part and one or two for the
  // last. With 8-byte blocks, 8186 data bytes give 10 + 1 + 0 + 2 + 8192 + 22 = 8227, and 8187
  // give 10 + 1 + 1 + 1 + 8193 + 22 = 8228.
  return blockSize + 2 + 1 + parts + (last < 192 ? 1 : 2) + body + kMdcPacket;
}

// The data size whose plaintext is plaintext bytes long (CAST5's 8-byte blocks).
std::size_t DataSizeForPlaintext(std::size_t plaintext) {
  // Headers, prefix and code add 40 or 41 bytes plus one for each partial part, so a window of
  // 1024 is wide enough up to about 980 parts. A plaintext under 1024 would wrap the start around
  // and find nothing.
  for (std::size_t size = plaintext - 1024; size < plaintext; ++size) {
    if (PlaintextSize(size, 8) == plaintext) return size;
  }
  // Some sizes cannot be reached: when the last part grows from 191 to 192 bytes its length takes
  // a second octet, and the plaintext jumps by two.
  ADD_FAILURE() << "no data size gives " << plaintext << " bytes of plaintext";
  return 0;
}

// The chunk-edge cases use the CAST5 key alone, because their sizes are worked out for 8-byte
// cipher blocks.
enum class To { ElGamal, Rsa, Cast5, Cast5AndRsa, Ed25519, ElGamalAndEd25519 };

class MessageBulkEncode : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    gnupg_ = TestGnupg::Available();
    // Without GnuPG the tests still run and check both roads with our own decoder; only the key
    // import and GnuPG's views are left out.
    if (!gnupg_) return;
    ASSERT_TRUE(home_.Ready());
    // GnuPG gets the keys for all the recipients used below, so one home can decrypt any case's
    // message.
    for (const std::string& key :
         {KeyTesting::ReadKeyFile(KeyTesting::kDsaElGamal.file), KeyTesting::ReadKeyFile(KeyTesting::kEd25519.file),
          KeyTesting::ReadKeyFile(KeyTesting::kRsaSecret.file), Cast5KeyText()}) {
      ASSERT_EQ(TestGnupg::WriteTo(home_.WithPassphrase(KeyTesting::kPassphrase, "--import"), key), 0) << home_.Log();
    }
  }

  OptionLists Recipients(To to) {
    switch (to) {
      case To::ElGamal:
        return {EncryptTo(DsaElGamal())};
      case To::Rsa:
        return {EncryptTo(ImportFile(KeyTesting::kRsaSecret))};
      case To::Cast5:
        return {EncryptTo(Cast5Key())};
      case To::Cast5AndRsa:
        return {EncryptTo(Cast5Key()), EncryptTo(ImportFile(KeyTesting::kRsaSecret))};
      case To::Ed25519:
        return {EncryptTo(Ed25519())};
      case To::ElGamalAndEd25519:
        return {EncryptTo(DsaElGamal()), EncryptTo(Ed25519())};
    }
    return {};
  }

  // The secret keys of every recipient, for our decode.
  OptionLists DecodeKeys() {
    return {KeysOf(DsaElGamal()), KeysOf(ImportFile(KeyTesting::kRsaSecret)), KeysOf(Cast5Key()),
            KeysOf(Ed25519()), Passphrase()};
  }

  struct Message {
    // Starts as an error, so a message that was never encoded cannot pass for a good one.
    SdkError result = -1;
    std::string bytes;
  };

  Message EncodeTo(const std::string& data, OptionLists options, bool file) {
    if (!file) {
      const Encoded encoded = EncodeBuffer(data, options);
      return {encoded.result, encoded.data};
    }
    const std::string in = folder_.Path("in");
    const std::string out = folder_.Path("out");
    WriteFile(in, data);
    // The paths are used again for each case and road; without this, a message left by the
    // previous encode could be read back as this one's.
    std::filesystem::remove(out);
    OptionLists lists{InFile(in), OutFile(out)};
    lists.insert(lists.end(), options.begin(), options.end());
    Message message;
    message.result = Encode(lists);
    if (std::filesystem::exists(out)) message.bytes = ReadFile(out);
    return message;
  }

  // What GnuPG makes of a message: its data, its DECRYPTION_INFO line, and
  // what it tells of the literal data packet inside.
  struct GnupgView {
    int exitCode = -1;
    std::string data;
    std::string decryptionInfo;
    bool okay = false;
    std::string literal;
  };

  GnupgView GnupgReads(const std::string& message) {
    GnupgView view;
    WriteFile(home_.File("message"), message);
    // Clears the previous case's plaintext, which would otherwise be in the way of the new output
    // and could be mistaken for it.
    std::filesystem::remove(home_.File("plain"));
    // The plaintext goes to a file and the status lines to standard output, so binary data never
    // mixes with the text searched below.
    const auto run = TestGnupg::ReadFrom(home_.WithPassphrase(
        KeyTesting::kPassphrase, "--trust-model always --status-fd 1 --output " + home_.QuotedFile("plain") +
                                     " --decrypt " + home_.QuotedFile("message")));
    std::string line;
    view.exitCode = run.exitCode;
    view.data = TestGnupg::ReadFile(home_.File("plain"));
    view.okay = TestGnupg::HasStatus(run.output, "DECRYPTION_OKAY");
    const std::size_t info = run.output.find("DECRYPTION_INFO ");
    // Keeps the text from the keyword to the end of its line, without the status prefix, so the
    // caller can match it from position 0.
    if (info != std::string::npos) view.decryptionInfo = run.output.substr(info, run.output.find('\n', info) - info);
    // PLAINTEXT <format> <date> <name>, then PLAINTEXT_LENGTH when the
    // literal packet's length is definite.
    for (std::istringstream lines(run.output); std::getline(lines, line);) {
      if (line.rfind("[GNUPG:] PLAINTEXT", 0) == 0) view.literal += line + "\n";
    }
    return view;
  }

  bool gnupg_ = false;
  TempFolder folder_;
  TestGnupg::Home home_{"bulk-encode"};
};

TEST_P(MessageBulkEncode, BothRoadsGiveMessagesThatDecodeAlike) {
  struct Case {
    const char* name;
    To to;
    std::size_t size;
    bool armor;
    bool file;
    // Read together with the road: one bulk encryption is expected only when this is true and RNP
    // is not forced, and none otherwise.
    bool bulk;  // the engine encrypts it itself
    bool text = false;
  };
  // Data sizes whose plaintext, with prefix, packet headers and detection code, ends exactly on a
  // chunk's end. One data byte more or less then puts the edge inside the message's last bytes.
  const std::size_t chunk = DataSizeForPlaintext(kBulkChunkSize);
  const std::size_t twoChunks = DataSizeForPlaintext(2 * kBulkChunkSize);
  const std::vector<Case> cases = {
      {"nothing, ElGamal", To::ElGamal, 0, false, false, true},
      {"one byte, RSA, armored", To::Rsa, 1, true, false, true},
      {"15 bytes, CAST5", To::Cast5, 15, false, true, true},
      {"16 bytes, RSA", To::Rsa, 16, false, false, true},
      {"17 bytes, ElGamal, armored, file", To::ElGamal, 17, true, true, true},
      {"literal body one short of a part", To::Cast5, kPart - kLiteralHeader - 1, false, false, true},
      {"literal body a whole part", To::Cast5, kPart - kLiteralHeader, true, false, true},
      {"literal body one past a part", To::Rsa, kPart - kLiteralHeader + 1, false, true, true},
      {"one short of a read", To::Cast5, kBulkReadSize - 1, false, false, true},
      {"a whole read", To::Cast5AndRsa, kBulkReadSize, true, true, true},
      {"one past a read", To::Cast5, kBulkReadSize + 1, false, false, true},
      {"plaintext one short of a chunk", To::Cast5, chunk - 1, false, true, true},
      {"plaintext a whole chunk", To::Cast5, chunk, true, false, true},
      {"plaintext one past a chunk", To::Cast5, chunk + 1, false, false, true},
      {"plaintext two whole chunks", To::Cast5, twoChunks, false, true, true},
      {"3 MiB to two keys, armored", To::Cast5AndRsa, (std::size_t{3} << 20) + 5, true, false, true},
      {"3 MiB, AES, file", To::ElGamal, (std::size_t{3} << 20) + 3, false, true, true},
      {"ECDH", To::Ed25519, 1000, false, false, true},
      {"ElGamal and ECDH, armored", To::ElGamalAndEd25519, 1000, true, false, true},
      {"compressed text stays with RNP", To::ElGamal, 100000, false, false, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The size doubles as the seed, so both roads encode the same bytes and a failing case can be
    // run again with the same data.
    const std::string data = test.text ? TextData(test.size) : RandomData(test.size, static_cast<std::uint32_t>(test.size));
    GnupgView views[2];
    for (const bool bulkRoad : {true, false}) {
      SCOPED_TRACE(bulkRoad ? "the engine's road" : "RNP's road");
      // Lives for one pass of the loop, so RNP's road is forced for this encode and the next case
      // starts on the engine's road again.
      std::optional<RnpEncodesOnly> rnpOnly;
      if (!bulkRoad) rnpOnly.emplace();
      OptionLists options = Recipients(test.to);
      options.push_back(Armor(test.armor));
      // The count keeps running over all encodes, so only the difference across this one call
      // tells which road it took.
      const std::size_t before = TarnwickEngine::BulkEncryptionCount();
      const Message message = EncodeTo(data, options, test.file);
      ASSERT_EQ(message.result, 0);
      EXPECT_EQ(TarnwickEngine::BulkEncryptionCount() - before, bulkRoad && test.bulk ? 1u : 0u) << "the road taken";
      EXPECT_EQ(message.bytes.rfind("-----BEGIN PGP MESSAGE-----", 0) == 0, test.armor);

      const Decoded decoded = DecodeBuffer(message.bytes, DecodeKeys());
      EXPECT_EQ(decoded.result, 0);
      EXPECT_TRUE(SameBytes(decoded.data, data));
      if (!gnupg_) continue;
      GnupgView& view = views[bulkRoad ? 0 : 1];
      view = GnupgReads(message.bytes);
      EXPECT_EQ(view.exitCode, 0) << home_.Log();
      EXPECT_TRUE(view.okay);
      EXPECT_TRUE(SameBytes(view.data, data));
      // Method 2: the SHA-1 modification detection code.
      EXPECT_EQ(view.decryptionInfo.rfind("DECRYPTION_INFO 2 ", 0), 0u) << view.decryptionInfo;
    }
    if (!gnupg_) continue;
    EXPECT_EQ(views[0].decryptionInfo, views[1].decryptionInfo) << "the cipher";
    // Without this, two views that both lack the literal packet's lines would compare as equal.
    EXPECT_FALSE(views[0].literal.empty());
    EXPECT_EQ(views[0].literal, views[1].literal) << "the literal data packet";
  }
}

TEST_P(MessageBulkEncode, BothRoadsFailAlikeAndLeaveNothing) {
  const std::string small = RandomData(1000);
  const std::string large = RandomData(3 << 20);
  // Serves as an output path that cannot be written as a file, and is the one entry that may
  // remain in the temporary folder after each failure.
  std::filesystem::create_directory(folder_.Path("folder"));
  struct Case {
    const char* name;
    // Refers to the strings above, which outlive the cases, so the 3 MiB are not copied into each
    // one.
    const std::string& data;
    std::uint32_t maxSize;     // a buffer output of at most this much; 0: the file output
    std::string output;
    SdkError expected;
  };
  const std::vector<Case> cases = {
      {"buffer too small for a short message", small, 500, "", kPGPError_OutputTooLarge},
      {"buffer too small for a long message", large, 2 << 20, "", kPGPError_OutputTooLarge},
      {"output in a missing folder", small, 0, folder_.Path("missing/out"), kPGPError_FileWriteFailed},
      {"output is a folder", large, 0, folder_.Path("folder"), kPGPError_FileWriteFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const bool bulkRoad : {true, false}) {
      SCOPED_TRACE(bulkRoad ? "the engine's road" : "RNP's road");
      std::optional<RnpEncodesOnly> rnpOnly;
      if (!bulkRoad) rnpOnly.emplace();
      const KeySetRef keys = Cast5Key();
      if (test.maxSize != 0) {
        const Encoded encoded = EncodeBuffer(test.data, {EncryptTo(keys)}, test.maxSize);
        EXPECT_EQ(encoded.result, test.expected);
        EXPECT_TRUE(encoded.data.empty());
      } else {
        EXPECT_EQ(Encode({InBuffer(test.data), OutFile(test.output), EncryptTo(keys)}), test.expected);
      }
      // Nothing may be left beside the folder, neither a partial message nor a temporary file, and
      // the next check asks the same of its inside.
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{"folder"});
      EXPECT_TRUE(std::filesystem::is_empty(folder_.Path("folder")));
    }
  }

  // A key that cannot encrypt refuses the whole call, with a good key beside
  // it, for the same reason as on RNP's road.
  for (const UnusableRecipient& test : kUnusableRecipients) {
    const KeyTesting::TestKey* key = test.key;
    SCOPED_TRACE(key->file);
    const std::size_t before = TarnwickEngine::BulkEncryptionCount();
    // The usable key is listed first, so the refusal has to come from looking at all the
    // recipients and not just the first one.
    EXPECT_EQ(Encode({InBuffer(small), OutFile(folder_.Path("out")), EncryptTo(Cast5Key()), EncryptTo(ImportFile(*key))}),
              test.expected);
    // The count has not moved, so the engine did not carry out a bulk encryption before the bad
    // recipient was refused.
    EXPECT_EQ(TarnwickEngine::BulkEncryptionCount(), before);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"folder"});
  }
}

INSTANTIATE_TEST_SUITE_P(SdkLibrary, MessageBulkEncode, ::testing::Values(Generation::KeySet), GenerationParamName);

}  // namespace
}  // namespace MessageTesting
