// Decoding through the export libraries: what a failed decode reports and
// leaves behind, detached checks, output limits, and which keys a decode may use.
#include "engine/core/Diagnostics.h"
#include "tests/messages/MessageTest.h"

namespace MessageTesting {
namespace {

using TarnwickEngine::kPGPError_BadParams;
using TarnwickEngine::kPGPError_BadPassphrase;
using TarnwickEngine::kPGPError_CorruptData;
using TarnwickEngine::kPGPError_OptionNotFound;
using TarnwickEngine::kPGPError_OutputTooLarge;
using TarnwickEngine::kPGPError_SecretKeyNotFound;
using TarnwickEngine::kPGPError_UserAbort;

// Round trips through the library under test: a test encodes a message, often damages it or
// withholds something, then decodes it and checks the result code, the data and the signature
// events together. Message supplies the input and passes on whatever the encode gave, so a failed
// encode marks the test as failed without stopping it. Most checks sit in tables of named cases,
// run in one loop under SCOPED_TRACE so that a failure names its row. Where a decode is refused,
// the tests look for missing output as well as for the code. The tests are parameterized, and the
// macro at the end of the file makes them run.
class MessageDecode : public MessageTest {
 protected:
  // An encode that must work.
  std::string Message(const std::string& data, const OptionLists& options) {
    const Encoded message = EncodeBuffer(data, options);
    EXPECT_EQ(message.result, 0);
    return message.data;
  }
};

TEST_P(MessageDecode, PassphraseMustUnlockTheDecryptingKey) {
  const KeySetRef keys = DsaElGamal();
  const std::string message = Message("secret", {EncryptTo(keys)});
  const std::string right = KeyTesting::kPassphrase;
  struct Case {
    const char* name;
    OptionLists options;
    SdkError expected;
  };
  // A missing passphrase is reported with the same code as a wrong or empty one, so a caller
  // cannot tell these apart by the result. The last row gives the right passphrase by pointer and
  // length, with no terminator counted, and must work like the string form.
  const std::vector<Case> cases = {
      {"wrong passphrase", {KeysOf(keys), Passphrase("wrong")}, kPGPError_BadPassphrase},
      {"empty passphrase", {KeysOf(keys), Passphrase("")}, kPGPError_BadPassphrase},
      {"no passphrase", {KeysOf(keys)}, kPGPError_BadPassphrase},
      {"passphrase as a buffer",
       {KeysOf(keys), sdk().PGPOPassphraseBuffer(context(), right.data(), static_cast<std::uint32_t>(right.size()))},
       0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Decoded decoded = DecodeBuffer(message, test.options);
    EXPECT_EQ(decoded.result, test.expected);
    // The data is compared in the failing rows too: a refused passphrase must leave the output
    // empty, not partly filled.
    EXPECT_EQ(decoded.data, test.expected == 0 ? "secret" : "");
  }
}

// Messages to RSA, ElGamal and ECDH keys, binary or armored, are decrypted
// in bulk, and give the data and the signatures back as RNP's road does.
TEST_P(MessageDecode, BinaryMessagesToRsaAndElGamalKeysAreDecryptedInBulk) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(70000);
  struct Case {
    const char* name;
    OptionLists encode;
    KeySetRef keys;
    bool signedByCarol;
    bool bulk;
  };
  const std::vector<Case> cases = {
      {"ElGamal", {EncryptTo(alice)}, alice, false, true},
      {"RSA", {EncryptTo(rita), Compression(false)}, rita, false, true},
      {"RSA, signed", {EncryptTo(rita), SignWith(FirstKey(carol))}, rita, true, true},
      {"the second recipient's key", {EncryptTo(alice), EncryptTo(rita)}, rita, false, true},
      {"ECDH", {EncryptTo(carol)}, carol, false, true},
      {"armored", {EncryptTo(alice), Armor()}, alice, false, true},
      {"armored, to ECDH", {EncryptTo(carol), Armor()}, carol, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string message = Message(data, test.encode);
    // The count runs on across decodes, so the test takes it before and after; a difference of 1
    // shows that this one decode went the bulk road.
    const std::size_t before = TarnwickEngine::BulkDecryptionCount();
    // Carol's set is given in every row, so that her signature can be checked in the signed one;
    // in the rows encrypted to her the same set is simply given twice.
    const Decoded decoded = DecodeBuffer(message, {KeysOf(test.keys), KeysOf(carol), Passphrase()});
    EXPECT_EQ(TarnwickEngine::BulkDecryptionCount() - before, test.bulk ? 1u : 0u);
    ASSERT_EQ(decoded.result, 0);
    EXPECT_TRUE(SameBytes(decoded.data, data));
    // This must be an ASSERT because events[0] is read below. It ends the whole test, so later
    // rows do not run after a wrong event count. Unsigned messages must give no event.
    ASSERT_EQ(decoded.events.size(), test.signedByCarol ? 1u : 0u);
    if (test.signedByCarol) {
      EXPECT_EQ(decoded.events[0].verified, 1);
    }
  }
}

TEST_P(MessageDecode, MessageForAnotherKeyNeedsItsSecretKey) {
  const std::string toCarol = Message("for Carol", {EncryptTo(Ed25519())});
  EXPECT_EQ(DecodeBuffer(toCarol, {KeysOf(DsaElGamal()), Passphrase()}).result, kPGPError_SecretKeyNotFound);
  const KeySetRef bob = ImportFile(KeyTesting::kRsa);  // public only
  // Encrypting needs just the public key, so this encode works with the same set that cannot
  // decrypt the result afterwards.
  const std::string toBob = Message("for Bob", {EncryptTo(bob)});
  EXPECT_EQ(DecodeBuffer(toBob, {KeysOf(bob), Passphrase()}).result, kPGPError_SecretKeyNotFound);
  EXPECT_EQ(DecodeBuffer(toBob, {Passphrase()}).result, kPGPError_SecretKeyNotFound) << "no keys at all";
}

// Returns a copy with one bit inverted, leaving the caller's string as it was; at must be below
// the size. In a letter the bit 0x20 switches the case, so 'A' (0x41) becomes 'a' (0x61): armor
// text hit there is still valid base64 but stands for other data.
std::string Flipped(std::string data, std::size_t at) {
  data[at] = static_cast<char>(data[at] ^ 0x20);
  return data;
}

TEST_P(MessageDecode, DamagedMessagesFailWithoutOutput) {
  const KeySetRef keys = DsaElGamal();
  const std::string data = TextData(20000);
  const std::string binary = Message(data, {EncryptTo(keys), Compression(false)});
  const std::string armored = Message(data, {EncryptTo(keys), Armor(), Version()});
  // Finds the armor's checksum line, the last one that starts with '='. The midpoint between it
  // and the blank line after the headers then falls inside the base64 text, however long the
  // Version header is.
  const std::size_t crcLine = armored.rfind("\n=") + 2;
  const std::string publicKey = KeyTesting::ReadKeyFile(KeyTesting::kRsa.file);
  struct Case {
    const char* name;
    std::string message;
  };
  // Compression is off in the binary message, so its 20000 octets of text keep their length and
  // the middle offset falls well inside the encrypted data. An offset close to the end reaches the
  // integrity check instead, which can only be judged once the data has been read.
  const std::vector<Case> cases = {
      {"nothing", ""},
      {"random bytes", RandomData(3000)},
      {"first half", binary.substr(0, binary.size() / 2)},
      {"all but the last byte", binary.substr(0, binary.size() - 1)},
      {"a byte changed in the data", Flipped(binary, binary.size() / 2)},
      {"a byte changed in the integrity check", Flipped(binary, binary.size() - 5)},
      {"armor cut short", armored.substr(0, armored.size() / 2)},
      {"armor text changed", Flipped(armored, (armored.find("\n\n") + crcLine) / 2)},
      {"armor around garbage", "-----BEGIN PGP MESSAGE-----\n\nAAAAAAAAbm90IGEgbWVzc2FnZQ==\n-----END PGP MESSAGE-----\n"},
      {"a key instead of a message", publicKey},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Decoded decoded = DecodeBuffer(test.message, {KeysOf(keys), Passphrase()});
    // The rows break at different stages, so the test asks for some error and not for one
    // particular code. What they share is that neither data nor a signature event comes out.
    EXPECT_NE(decoded.result, 0);
    EXPECT_TRUE(decoded.data.empty());
    EXPECT_TRUE(decoded.events.empty());
  }
}

TEST_P(MessageDecode, OutputStopsAtTheCallersLimit) {
  const KeySetRef keys = DsaElGamal();
  // Random data does not compress, so the encoded message stays larger than the 100 octets allowed
  // to the refused encode below.
  const std::string data = RandomData(1000);
  const std::string message = Message(data, {EncryptTo(keys)});
  // The limit is inclusive: 1000 octets of data fail at 999 and fit at 1000.
  EXPECT_EQ(DecodeBuffer(message, {KeysOf(keys), Passphrase()}, 999).result, kPGPError_OutputTooLarge);
  const Decoded exact = DecodeBuffer(message, {KeysOf(keys), Passphrase()}, 1000);
  EXPECT_EQ(exact.result, 0);
  EXPECT_TRUE(SameBytes(exact.data, data));
  EXPECT_EQ(EncodeBuffer(data, {EncryptTo(keys)}, 100).result, kPGPError_OutputTooLarge);
  // A second encryption of the same data uses fresh random values and may differ a little in
  // length, so the limit is the first message's size plus 100 to spare.
  EXPECT_EQ(EncodeBuffer(data, {EncryptTo(keys)}, static_cast<std::uint32_t>(message.size() + 100)).result, 0);
}

TEST_P(MessageDecode, DetachedSignatureChecksTheDataItWasMadeFor) {
  const KeySetRef keys = ImportFile(KeyTesting::kUnprotected);
  const KeyObjRef signer = FirstKey(keys);
  const std::string data = TextData(3000);
  for (bool armor : {false, true}) {
    SCOPED_TRACE(armor ? "armored" : "binary");
    const std::string signature = Message(data, {DetachedSig(), SignWith(signer, ""), Armor(armor), Version()});
    // Searching backwards from position 0 can match just at the start, which makes this a test for
    // a prefix. Comparing it with armor also proves that the binary signature does not begin with
    // the armor header.
    EXPECT_EQ(signature.rfind("-----BEGIN PGP SIGNATURE-----\nVersion: ", 0) == 0, armor);
    EXPECT_EQ(signature.find(data.substr(0, 20)), std::string::npos) << "a detached signature holds no data";

    const Decoded good = VerifyBuffers(data, signature, {KeysOf(keys)});
    EXPECT_EQ(good.result, 0);
    ASSERT_EQ(good.events.size(), 1u);
    EXPECT_EQ(good.events[0].checked, 1);
    EXPECT_EQ(good.events[0].verified, 1);
    // The event must give the same key reference that the caller's set holds, so it can be
    // compared directly without looking at key IDs.
    EXPECT_EQ(good.events[0].signingKey, signer);
    EXPECT_NE(good.events[0].creationTime, 0u);

    const Decoded changed = VerifyBuffers(Flipped(data, 100), signature, {KeysOf(keys)});
    EXPECT_EQ(changed.result, 0) << "a signature that does not hold is still checked";
    ASSERT_EQ(changed.events.size(), 1u);
    EXPECT_EQ(changed.events[0].checked, 1);
    EXPECT_EQ(changed.events[0].verified, 0);

    // With the signer's key absent the check still succeeds as a call and reports one event. It
    // has checked 0 and no key, but carries the signer's key ID, by which a caller can tell whose
    // key is needed.
    const Decoded unknown = VerifyBuffers(data, signature, {KeysOf(DsaElGamal())});
    EXPECT_EQ(unknown.result, 0);
    ASSERT_EQ(unknown.events.size(), 1u);
    EXPECT_EQ(unknown.events[0].checked, 0);
    EXPECT_EQ(unknown.events[0].verified, 0);
    EXPECT_EQ(unknown.events[0].signingKey, nullptr);
    EXPECT_EQ(EventKeyID(unknown.events[0]), KeyIDOfKey(signer));
  }
}

TEST_P(MessageDecode, DetachedCheckWithoutASignatureFails) {
  const KeySetRef keys = DsaElGamal();
  const std::string data = "the data";
  // An empty signature has an error code of its own; input that is present but holds no signature
  // is reported as corrupt data below.
  EXPECT_EQ(VerifyBuffers(data, "", {KeysOf(keys)}).result, TarnwickEngine::kPGPError_EmptyInput);
  // The encrypted message and the key file are well-formed OpenPGP data, yet they must be refused
  // just like noise when a signature is expected.
  const std::string notSignatures[] = {RandomData(500), data, Message(data, {EncryptTo(keys)}),
                                       KeyTesting::ReadKeyFile(KeyTesting::kRsa.file)};
  for (const std::string& signature : notSignatures) {
    const Decoded checked = VerifyBuffers(data, signature, {KeysOf(keys)});
    EXPECT_EQ(checked.result, kPGPError_CorruptData);
    EXPECT_TRUE(checked.events.empty());
  }
}

TEST_P(MessageDecode, DecodeOptionsThatDoNotFitAreRefused) {
  const KeySetRef keys = DsaElGamal();
  const std::string message = Message("data", {EncryptTo(keys)});
  void* block = nullptr;
  std::uint32_t length = 0;
  // Builds a fresh output option at each call, since several rows need one. They all point at the
  // same block and length, which therefore have to be declared before the table.
  const auto output = [&] { return sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length); };
  struct Case {
    const char* name;
    SdkError expected;
    OptionLists lists;
  };
  // Something required but absent gives OptionNotFound; something doubled or contradictory gives
  // BadParams. In a detached check the signed data goes inside the DetachedSig option and the
  // signature is the plain input, so there is nothing to write and an output is refused.
  const std::vector<Case> cases = {
      {"no output", kPGPError_OptionNotFound, {InBuffer(message), KeysOf(keys), Passphrase()}},
      {"no input", kPGPError_OptionNotFound, {output(), KeysOf(keys), Passphrase()}},
      {"two inputs", kPGPError_BadParams, {InBuffer(message), InBuffer(message), output(), KeysOf(keys)}},
      {"a detached check with an output", kPGPError_BadParams,
       {DetachedSig({InBuffer("data")}), InBuffer(message), output(), KeysOf(keys)}},
      {"a detached check without the signed data", kPGPError_OptionNotFound,
       {DetachedSig(), InBuffer(message), KeysOf(keys)}},
      {"two detached options", kPGPError_BadParams,
       {DetachedSig({InBuffer("a")}), DetachedSig({InBuffer("b")}), InBuffer(message), KeysOf(keys)}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Decode(test.lists), test.expected);
    // The block is shared by the rows and not reset between them, so it stays null only if no
    // refused decode so far has stored a buffer there.
    EXPECT_EQ(block, nullptr);
  }
}

TEST_P(MessageDecode, OnlyTheKeysOfTheSetGivenAreUsed) {
  // One database with both keys; a set of one of them lends only that one.
  const KeySetRef both = DsaElGamal();
  const KeySetRef carol = Ed25519();
  // Copies Carol's key into the other set: the source comes first, the destination second.
  ASSERT_EQ(sdk().PGPAddKeys(carol, both), 0);
  const KeyObjRef alice = FirstKey(both) == FirstKey(carol) ? nullptr : FirstKey(DsaElGamal());
  ASSERT_NE(alice, nullptr);
  KeyObjRef aliceInBoth = nullptr;
  // The reference in alice was taken from a separate call of DsaElGamal, so the matching key in
  // the merged set is found by key ID and not by comparing references.
  for (KeyObjRef key : OrderedKeys(both)) {
    if (KeyIDOfKey(key) == KeyIDOfKey(alice)) aliceInBoth = key;
  }
  ASSERT_NE(aliceInBoth, nullptr);
  KeySetRef onlyAlice = nullptr;
  // The two library generations offer different calls for making a set of one key, so the test
  // picks the one that the library under test has.
  ASSERT_EQ(KeySets() ? sdk().keySet.PGPNewSingletonKeySet(aliceInBoth, &onlyAlice)
                      : sdk().keyDB.PGPNewOneKeySet(aliceInBoth, &onlyAlice),
            0);
  // Registered right after the set is made, so that it is freed even when a later ASSERT leaves
  // the test early. The reference is captured by value because the local variable is gone by then.
  AtEnd([this, onlyAlice] { EXPECT_EQ(sdk().PGPFreeKeySet(onlyAlice), 0); });

  const KeyObjRef carolKey = FirstKey(carol);
  const std::string toCarol = Message("for Carol", {EncryptTo(carol)});
  const auto setOption = [&](KeySetRef set) { return sdk().PGPOKeySetRef(context(), set); };
  EXPECT_EQ(DecodeBuffer(toCarol, {setOption(onlyAlice), Passphrase()}).result, kPGPError_SecretKeyNotFound);
  EXPECT_EQ(DecodeBuffer(toCarol, {setOption(both), Passphrase()}).data, "for Carol");

  const std::string signedByCarol = Message("from Carol", {SignWith(carolKey)});
  // The message is signed but not encrypted, so no passphrase is needed. A signer outside the
  // given set is no decode error: the event just names no key and is not checked, even though the
  // key is in the same database.
  const Decoded outside = DecodeBuffer(signedByCarol, {setOption(onlyAlice)});
  EXPECT_EQ(outside.result, 0);
  ASSERT_EQ(outside.events.size(), 1u);
  EXPECT_EQ(outside.events[0].signingKey, nullptr);
  EXPECT_EQ(outside.events[0].checked, 0);
  const Decoded inside = DecodeBuffer(signedByCarol, {setOption(both)});
  ASSERT_EQ(inside.events.size(), 1u);
  EXPECT_EQ(inside.events[0].verified, 1);
  EXPECT_NE(inside.events[0].signingKey, nullptr);
}

// Answers whatever event it is given with an error, which the decode must take as an order to stop
// and hand back as its own result.
SdkError RefuseEvent(SdkAbi::ContextRef, SdkAbi::Event*, void*) { return kPGPError_UserAbort; }

TEST_P(MessageDecode, HandlerThatRefusesEndsTheDecodeWithoutOutput) {
  const KeySetRef keys = ImportFile(KeyTesting::kUnprotected);
  // The message is signed so that the decode has a signature event to report, giving the handler
  // something to refuse.
  const std::string message = Message("signed", {SignWith(FirstKey(keys), "")});
  void* block = nullptr;
  std::uint32_t length = 0;
  EXPECT_EQ(Decode({InBuffer(message), sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length),
                    KeysOf(keys), sdk().PGPOEventHandler(context(), &RefuseEvent, nullptr)}),
            kPGPError_UserAbort);
  EXPECT_EQ(block, nullptr);
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageDecode);

}  // namespace
}  // namespace MessageTesting
