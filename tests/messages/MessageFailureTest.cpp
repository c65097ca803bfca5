// The failures a user meets in PGPEncode and PGPDecode, each with a code of
// its own, and none of them leaving an output block or file behind; the
// recipients of a message no key here opens are told to the event handler.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/messages/MessageTest.h"

namespace MessageTesting {
namespace {

namespace Codes = TarnwickEngine;

std::string Flipped(std::string text, std::size_t at) {
  text[at] = static_cast<char>(text[at] ^ 0x20);
  return text;
}

SdkError Cancel(SdkAbi::ContextRef, SdkAbi::Event*, void*) { return 1; }

struct RecipientsLog {
  std::vector<SdkAbi::EventRecipientsData> events;
};

SdkError RecordRecipients(SdkAbi::ContextRef, SdkAbi::Event* event, void* userValue) {
  if (event->type == SdkAbi::kRecipientsEvent) {
    static_cast<RecipientsLog*>(userValue)->events.push_back(event->data.recipientsData);
  }
  return 0;
}

class MessageFailure : public MessageTest {
 protected:
  TempFolder folder_;
};

// Each row is run with an allocated block and with an output file: the code
// is the same, and neither the block nor the file appears.
TEST_P(MessageFailure, EachFailureHasItsCodeAndLeavesNoOutput) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(30000);
  const std::string toAlice = EncodeBuffer(data, {EncryptTo(alice), Compression(false)}).data;
  const std::string toRita = EncodeBuffer(data, {EncryptTo(rita), Compression(false)}).data;
  const std::string toCarol = EncodeBuffer(data, {EncryptTo(carol), Compression(false)}).data;
  // Past the bulk road's first chunk, so that the change shows once that road has opened it.
  const std::string longToRita = EncodeBuffer(RandomData(300000), {EncryptTo(rita)}).data;
  const std::string signature = EncodeBuffer(data, {DetachedSig(), SignWith(FirstKey(carol))}).data;
  ASSERT_FALSE(toAlice.empty() || toRita.empty() || toCarol.empty() || signature.empty());
  const std::string missing = folder_.Path("missing/file");
  WriteFile(folder_.Path("empty"), "");
  WriteFile(folder_.Path("message"), toAlice);

  enum class Call { Encode, Decode, Verify };
  struct Case {
    const char* name;
    Call call;
    std::function<OptionLists()> options;  // besides the output
    SdkError expected;
  };
  const std::vector<Case> cases = {
      {"wrong passphrase for the decrypting key", Call::Decode,
       [&] { return OptionLists{InBuffer(toAlice), KeysOf(alice), Passphrase("wrong")}; }, Codes::kPGPError_BadPassphrase},
      {"wrong passphrase for the signing key", Call::Encode,
       [&] { return OptionLists{InBuffer(data), SignWith(FirstKey(alice), "wrong")}; }, Codes::kPGPError_BadPassphrase},
      {"message for another key", Call::Decode,
       [&] { return OptionLists{InBuffer(toRita), KeysOf(carol), Passphrase()}; }, Codes::kPGPError_SecretKeyNotFound},
      {"no key given at all", Call::Decode, [&] { return OptionLists{InBuffer(toCarol), Passphrase()}; },
       Codes::kPGPError_SecretKeyNotFound},
      {"random bytes", Call::Decode, [&] { return OptionLists{InBuffer(RandomData(3000)), KeysOf(alice), Passphrase()}; },
       Codes::kPGPError_CorruptData},
      {"cut in half", Call::Decode,
       [&] { return OptionLists{InBuffer(toAlice.substr(0, toAlice.size() / 2)), KeysOf(alice), Passphrase()}; },
       Codes::kPGPError_CorruptData},
      {"last byte missing", Call::Decode,
       [&] { return OptionLists{InBuffer(toCarol.substr(0, toCarol.size() - 1)), KeysOf(carol), Passphrase()}; },
       Codes::kPGPError_CorruptData},
      {"changed in the data, decrypted in bulk", Call::Decode,
       [&] { return OptionLists{InBuffer(Flipped(toRita, toRita.size() / 2)), KeysOf(rita), Passphrase()}; },
       Codes::kPGPError_CorruptData},
      {"changed in a long message, decrypted in bulk", Call::Decode,
       [&] {
         return OptionLists{InBuffer(Flipped(longToRita, longToRita.size() - 1000)), KeysOf(rita), Passphrase()};
       },
       Codes::kPGPError_CorruptData},
      {"changed in the detection code, decrypted in bulk", Call::Decode,
       [&] { return OptionLists{InBuffer(Flipped(toRita, toRita.size() - 5)), KeysOf(rita), Passphrase()}; },
       Codes::kPGPError_CorruptData},
      {"changed in the data, decrypted by RNP", Call::Decode,
       [&] { return OptionLists{InBuffer(Flipped(toCarol, toCarol.size() / 2)), KeysOf(carol), Passphrase()}; },
       Codes::kPGPError_CorruptData},
      {"changed in the detection code, decrypted by RNP", Call::Decode,
       [&] { return OptionLists{InBuffer(Flipped(toCarol, toCarol.size() - 5)), KeysOf(carol), Passphrase()}; },
       Codes::kPGPError_CorruptData},
      {"junk signature", Call::Verify,
       [&] { return OptionLists{DetachedSig({InBuffer(data)}), InBuffer(RandomData(200)), KeysOf(carol)}; },
       Codes::kPGPError_CorruptData},
      {"recipient that cannot encrypt", Call::Encode,
       [&] { return OptionLists{InBuffer(data), EncryptTo(ImportFile(KeyTesting::kUnprotected))}; },
       Codes::kPGPError_KeyCannotEncrypt},
      {"expired recipient", Call::Encode,
       [&] { return OptionLists{InBuffer(data), EncryptTo(ImportFile(KeyTesting::kExpired))}; },
       Codes::kPGPError_KeyExpired},
      {"revoked recipient", Call::Encode,
       [&] { return OptionLists{InBuffer(data), EncryptTo(ImportFile(KeyTesting::kRevoked))}; },
       Codes::kPGPError_KeyRevoked},
      {"signer without its secret key", Call::Encode,
       [&] { return OptionLists{InBuffer(data), SignWith(FirstKey(ImportFile(KeyTesting::kRsa)))}; },
       Codes::kPGPError_SecretKeyNotFound},
      {"input file missing, encode", Call::Encode, [&] { return OptionLists{InFile(missing), EncryptTo(carol)}; },
       Codes::kPGPError_FileOpenFailed},
      {"input file missing, decode", Call::Decode,
       [&] { return OptionLists{InFile(missing), KeysOf(carol), Passphrase()}; }, Codes::kPGPError_FileOpenFailed},
      {"input is a folder", Call::Decode,
       [&] { return OptionLists{InFile(folder_.Path("")), KeysOf(carol), Passphrase()}; },
       Codes::kPGPError_FileOpenFailed},
      {"empty buffer to decode", Call::Decode, [&] { return OptionLists{InBuffer(""), KeysOf(carol), Passphrase()}; },
       Codes::kPGPError_EmptyInput},
      {"empty file to decode", Call::Decode,
       [&] { return OptionLists{InFile(folder_.Path("empty")), KeysOf(carol), Passphrase()}; },
       Codes::kPGPError_EmptyInput},
      {"empty signature", Call::Verify,
       [&] { return OptionLists{DetachedSig({InBuffer(data)}), InBuffer(""), KeysOf(carol)}; },
       Codes::kPGPError_EmptyInput},
      {"cancelled encode", Call::Encode,
       [&] { return OptionLists{InBuffer(data), EncryptTo(carol), sdk().PGPOEventHandler(context(), &Cancel, nullptr)}; },
       Codes::kPGPError_UserAbort},
      {"cancelled decode", Call::Decode,
       [&] {
         return OptionLists{InFile(folder_.Path("message")), KeysOf(alice), Passphrase(),
                            sdk().PGPOEventHandler(context(), &Cancel, nullptr)};
       },
       Codes::kPGPError_UserAbort},
  };
  const std::vector<std::string> before = folder_.Names();
  for (const Case& test : cases) {
    for (const bool toFile : {false, true}) {
      if (test.call == Call::Verify && toFile) continue;  // a check has no output
      SCOPED_TRACE(std::string(test.name) + (toFile ? ", to a file" : ", to a block"));
      void* block = nullptr;
      std::uint32_t length = 0;
      OptionLists lists = test.options();
      if (test.call != Call::Verify) {
        lists.push_back(toFile ? OutFile(folder_.Path("output"))
                               : sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length));
      }
      const SdkError result = test.call == Call::Encode ? Encode(lists) : Decode(lists);
      EXPECT_EQ(result, test.expected);
      EXPECT_EQ(block, nullptr);
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(folder_.Names(), before) << "output left behind";
      if (block != nullptr) {
        EXPECT_EQ(sdk().PGPFreeData(block), 0);
      }
    }
  }
}

// An output file in a folder that is missing: nothing is made, not the folder either.
TEST_P(MessageFailure, OutputFolderMissingIsAWriteFailure) {
  const KeySetRef carol = Ed25519();
  const std::string folder = folder_.Path("missing");
  EXPECT_EQ(Encode({InBuffer("data"), OutFile(folder + "/out.pgp"), EncryptTo(carol)}),
            Codes::kPGPError_FileWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(folder));
  const std::string message = EncodeBuffer("data", {EncryptTo(carol)}).data;
  EXPECT_EQ(Decode({InBuffer(message), OutFile(folder + "/out.txt"), KeysOf(carol), Passphrase()}),
            Codes::kPGPError_FileWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// The recipients of a message no given key opens reach the handler before
// the call fails: their count and key IDs, zero for a hidden one.
TEST_P(MessageFailure, MessageForOtherKeysTellsItsRecipients) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string toOne = EncodeBuffer("data", {EncryptTo(rita)}).data;
  const std::string toTwo = EncodeBuffer("data", {EncryptTo(rita), EncryptTo(alice), Armor()}).data;
  ASSERT_FALSE(toOne.empty() || toTwo.empty());
  const auto subKeyID = [this](KeySetRef set) {
    SdkAbi::KeyID id{};
    EXPECT_EQ(SubKeyIDOf(FirstSubKey(set, FirstKey(set)), &id), 0);
    return KeyTesting::Hex(id.bytes, 8);
  };
  const std::string ritaID = subKeyID(rita);
  const std::string aliceID = subKeyID(alice);
  struct Case {
    const char* name;
    const std::string& message;
    std::vector<std::string> keyIDs;
  };
  const Case cases[] = {{"one recipient", toOne, {ritaID}}, {"two recipients, armored", toTwo, {ritaID, aliceID}}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RecipientsLog log;
    void* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(Decode({InBuffer(test.message), sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length),
                      KeysOf(carol), Passphrase(), sdk().PGPOEventHandler(context(), &RecordRecipients, &log)}),
              Codes::kPGPError_SecretKeyNotFound);
    EXPECT_EQ(block, nullptr);
    ASSERT_EQ(log.events.size(), 1u);
    const SdkAbi::EventRecipientsData& event = log.events[0];
    ASSERT_EQ(event.count, test.keyIDs.size());
    std::vector<std::string> named;
    for (std::uint32_t at = 0; at < event.count; ++at) named.push_back(KeyTesting::Hex(event.keyIDs[at], 8));
    std::sort(named.begin(), named.end());
    std::vector<std::string> expected = test.keyIDs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
    for (std::size_t at = event.count; at < SdkAbi::kRecipientsEventKeyIDs; ++at) {
      EXPECT_EQ(KeyTesting::Hex(event.keyIDs[at], 8), "0000000000000000") << at;
    }
  }
  // A message that opens tells no recipients.
  RecipientsLog log;
  const Decoded opened = DecodeBuffer(toOne, {KeysOf(rita), Passphrase(),
                                              sdk().PGPOEventHandler(context(), &RecordRecipients, &log)});
  EXPECT_EQ(opened.result, 0);
  EXPECT_TRUE(log.events.empty());
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageFailure);

}  // namespace
}  // namespace MessageTesting
