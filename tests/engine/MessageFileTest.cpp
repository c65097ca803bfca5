// Messages from and to files: round trips, output files written whole or not
// at all, and files that cannot be read or written.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/engine/MessageTest.h"

namespace MessageTesting {
namespace {

using TarnwickEngine::kPGPError_BadPassphrase;
using TarnwickEngine::kPGPError_CorruptData;
using TarnwickEngine::kPGPError_FileOpenFailed;
using TarnwickEngine::kPGPError_FileWriteFailed;

// Sends messages through files on disk, encoding and decoding them with the SDK and comparing
// contents, result codes and the names left in a temporary folder. A test puts its inputs in
// folder_, hands option lists to Encode or Decode, and then, in most cases, looks at the folder
// again, so a stray or vanished file fails it even when the result code is right. The parameter
// chooses the SDK library, and the macro at the end runs the tests on both.
class MessageFile : public MessageTest {
 protected:
  TempFolder folder_;
};

TEST_P(MessageFile, FilesRoundTrip) {
  const KeySetRef keys = DsaElGamal();
  struct Case {
    const char* name;
    std::string data;
    bool armor;
  };
  // The third size is 5 MiB plus 123 bytes, 5243003 in all, so the data doesn't end on a round
  // boundary. The empty case requires a plain file to be created even when there is nothing to put
  // in it.
  const std::vector<Case> cases = {
      {"text, armored", TextData(300000), true},
      {"random bytes", RandomData(300000), false},
      {"random bytes over several decryption chunks", RandomData((5 << 20) + 123), false},
      {"empty", "", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string data = folder_.Path("data");
    const std::string message = folder_.Path("message");
    const std::string plain = folder_.Path("plain");
    WriteFile(data, test.data);
    ASSERT_EQ(Encode({InFile(data), OutFile(message), EncryptTo(keys), Compression(true), Armor(test.armor),
                      Version()}),
              0);
    std::vector<EventSignatureData> events;
    // The message is encrypted but not signed, so the recorder passed here must still be empty
    // afterwards.
    ASSERT_EQ(Decode({InFile(message), OutFile(plain), KeysOf(keys), RecordEvents(events), Passphrase()}), 0);
    EXPECT_TRUE(SameBytes(ReadFile(plain), test.data));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"data", "message", "plain"})) << "files left behind";
    // The names are used again by the next case. Without this, an output left from one case could
    // pass for the output of the next.
    for (const char* name : {"data", "message", "plain"}) std::filesystem::remove(folder_.Path(name));
  }
}

TEST_P(MessageFile, BuffersAndFilesMix) {
  const KeySetRef keys = DsaElGamal();
  const std::string data = TextData(10000);
  const std::string message = folder_.Path("message");
  ASSERT_EQ(Encode({InBuffer(data), OutFile(message), EncryptTo(keys)}), 0);
  // The lambda copies the decoded bytes out and frees the SDK's block before any result is
  // checked, so the checks after it work on an ordinary string.
  const Decoded decoded = [&] {
    Decoded result;
    void* block = nullptr;
    std::uint32_t length = 0;
    result.result = Decode({InFile(message), sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length),
                            KeysOf(keys), Passphrase()});
    // A decode that hands out no block leaves the pointer null, and then there is nothing to copy
    // or free. Otherwise the block is the caller's to release through PGPFreeData.
    if (block != nullptr) {
      result.data.assign(static_cast<const char*>(block), length);
      EXPECT_EQ(sdk().PGPFreeData(block), 0);
    }
    return result;
  }();
  EXPECT_EQ(decoded.result, 0);
  EXPECT_TRUE(SameBytes(decoded.data, data));
}

TEST_P(MessageFile, FailedDecodeLeavesTheOutputAsItWas) {
  const KeySetRef keys = DsaElGamal();
  // Compression is off, so no decompressor stands between a changed byte and the check at the end
  // of the message.
  const std::string message = EncodeBuffer(TextData(200000), {EncryptTo(keys), Compression(false)}).data;
  std::string damaged = message;
  // Flipping the lowest bit changes the byte whatever its value, 0x41 becoming 0x40 for example,
  // and keeps the message length the same.
  damaged[damaged.size() - 3] = static_cast<char>(damaged[damaged.size() - 3] ^ 1);  // found only at the end
  // Damage near the start of a message of several decryption chunks shows
  // only at its end, after much of the data went out.
  std::string damagedLarge = EncodeBuffer(RandomData(5 << 20), {EncryptTo(keys), Compression(false)}).data;
  damagedLarge[10000] = static_cast<char>(damagedLarge[10000] ^ 1);
  struct Case {
    const char* name;
    // A reference, so the large message isn't copied into the table. The strings it refers to must
    // be declared before the cases and outlive them.
    const std::string& message;
    const char* passphrase;
    bool existing;
    SdkError expected;
  };
  const Case cases[] = {
      {"wrong passphrase, file there", message, "wrong", true, kPGPError_BadPassphrase},
      {"damaged message, file there", damaged, KeyTesting::kPassphrase, true, kPGPError_CorruptData},
      {"damaged message, no file", damaged, KeyTesting::kPassphrase, false, kPGPError_CorruptData},
      {"large message damaged early, file there", damagedLarge, KeyTesting::kPassphrase, true,
       kPGPError_CorruptData},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string output = folder_.Path("output");
    // Clears what the previous case left. Removing a file that isn't there just returns false, so
    // the first pass needs no special handling.
    std::filesystem::remove(output);
    if (test.existing) WriteFile(output, "keep me");
    // Taken once the output is set up, so one comparison covers both kinds of case: "output" must
    // still be there if it was written above, and the folder must still be empty if it wasn't.
    const auto before = folder_.Names();
    EXPECT_EQ(Decode({InBuffer(test.message), OutFile(output), KeysOf(keys), Passphrase(test.passphrase)}),
              test.expected);
    EXPECT_EQ(folder_.Names(), before) << "a file was left behind or taken away";
    if (test.existing) {
      // The names alone would not show that the old file had been overwritten or cut short.
      EXPECT_EQ(ReadFile(output), "keep me");
    }
  }
}

TEST_P(MessageFile, SuccessReplacesAnExistingFile) {
  const KeySetRef keys = DsaElGamal();
  const std::string output = folder_.Path("made-empty-beforehand");
  WriteFile(output, "");
  ASSERT_EQ(Encode({InBuffer("data"), OutFile(output), EncryptTo(keys), Armor()}), 0);
  // With a start position of 0, rfind can match only at the very beginning, so 0 means the file
  // starts with the armor header. A header further in would give npos.
  EXPECT_EQ(ReadFile(output).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"made-empty-beforehand"});
}

TEST_P(MessageFile, FilesThatCannotBeUsedAreReported) {
  const KeySetRef keys = DsaElGamal();
  const std::string data = folder_.Path("data");
  WriteFile(data, "data");
  std::filesystem::create_directory(folder_.Path("folder"));
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    SdkError expected;
  };
  // The first two cases fail on the input while the output could be written. The last two have a
  // readable input, so their error can come only from the output.
  const Case cases[] = {
      {"missing input", folder_.Path("missing"), folder_.Path("out"), kPGPError_FileOpenFailed},
      {"input is a folder", folder_.Path("folder"), folder_.Path("out"), kPGPError_FileOpenFailed},
      {"output in a missing folder", data, folder_.Path("missing/out"), kPGPError_FileWriteFailed},
      {"output is a folder", data, folder_.Path("folder"), kPGPError_FileWriteFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Encode({InFile(test.input), OutFile(test.output), EncryptTo(keys)}), test.expected);
    // "out" must not appear even when the input is what failed, so a failed open may not leave an
    // empty output behind.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"data", "folder"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path("folder")));
  }
}

TEST_P(MessageFile, OutputFolderThatCannotBeWrittenIsReported) {
  // Root may write into a folder whatever its mode bits say, so the encode below would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  const KeySetRef keys = DsaElGamal();
  const std::string locked = folder_.Path("locked");
  std::filesystem::create_directory(locked);
  // Mode 0500 lets the owner list and enter the folder but not create files in it.
  chmod(locked.c_str(), 0500);
  EXPECT_EQ(Encode({InBuffer("data"), OutFile(locked + "/out"), EncryptTo(keys)}), kPGPError_FileWriteFailed);
  // Write permission is restored before the folder is checked, so anything a failing run left
  // inside can still be deleted.
  chmod(locked.c_str(), 0700);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST_P(MessageFile, DetachedSignatureOfAFile) {
  const KeySetRef keys = ImportFile(KeyTesting::kUnprotected);
  const KeyObjRef signer = FirstKey(keys);
  const std::string dataText = RandomData(150000);
  const std::string data = folder_.Path("data");
  WriteFile(data, dataText);
  for (bool armor : {true, false}) {
    SCOPED_TRACE(armor ? "armored" : "binary");
    const std::string signature = folder_.Path("data.sig");
    ASSERT_EQ(Encode({InFile(data), OutFile(signature), DetachedSig(), SignWith(signer, ""), Armor(armor)}), 0);
    const std::string signatureText = ReadFile(signature);

    struct Check {
      const char* name;
      OptionListRef signedData;
      OptionListRef signatureInput;
    };
    // These are the pairs in which at least one side comes from a file. The signature is the
    // decode's main input, and the signed data travels inside the DetachedSig option.
    const Check checks[] = {
        {"file and file", InFile(data), InFile(signature)},
        {"buffer and file", InBuffer(dataText), InFile(signature)},
        {"file and buffer", InFile(data), InBuffer(signatureText)},
    };
    for (const Check& check : checks) {
      SCOPED_TRACE(check.name);
      std::vector<EventSignatureData> events;
      EXPECT_EQ(Decode({DetachedSig({check.signedData}), check.signatureInput, KeysOf(keys), RecordEvents(events)}),
                0);
      // Stops the test here if no event came, since the next line reads the first element.
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].verified, 1);
    }

    // Dropping the first byte leaves 149999 of the 150000 signed bytes, so the signature no longer
    // fits.
    WriteFile(folder_.Path("changed"), dataText.substr(1));
    std::vector<EventSignatureData> events;
    // A signature that doesn't match is not a decode error: the call still returns 0, and the
    // verdict is found only in the event's verified field. A caller that looks at the result alone
    // would miss it.
    EXPECT_EQ(Decode({DetachedSig({InFile(folder_.Path("changed"))}), InFile(signature), KeysOf(keys),
                      RecordEvents(events)}),
              0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].verified, 0);
  }
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageFile);

}  // namespace
}  // namespace MessageTesting
