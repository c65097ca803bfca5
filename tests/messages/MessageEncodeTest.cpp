// Encoding and decoding through the export libraries: round trips of the
// kinds of data and keys the component handles, signatures inside messages,
// and what is chosen for the message (cipher, compression, armor).
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <ctime>
#include <memory>
#include <sstream>

#include "tests/messages/MessageTest.h"

namespace MessageTesting {
namespace {

using TarnwickEngine::kPGPError_BadParams;
using TarnwickEngine::kPGPError_BadPassphrase;
using TarnwickEngine::kPGPError_OptionNotFound;
using TarnwickEngine::kPGPError_SecretKeyNotFound;

// Each round trip here builds a message with the encode call and reads it back with the decode
// call, comparing result codes, bytes and signature events. Option lists are made inline from the
// fixture's helpers and handed over as a group, so a test changes one option and leaves the rest
// alone. The cipher test goes to RNP directly instead, because it needs to know how the message
// was protected and not just what it holds. Refusal tests expect one exact error code, and those
// that pass an output pointer of their own also expect it to stay null.
class MessageEncode : public MessageTest {};

// Rows name a key instead of holding a KeySetRef, because the table is built during static
// initialization, before a fixture exists that could import one.
enum class Recipient { DsaElGamal, Ed25519, Cast5 };

struct RoundTrip {
  const char* name;
  Recipient recipient;
  std::string data;
  // Asked for in the encode and also the expected answer when the output is tested for a BEGIN
  // line.
  bool armor;
};

// Text, random bytes and nothing at all, armored and not, to each kind of key.
const RoundTrip kRoundTrips[] = {
    {"text to DSA/ElGamal, armored", Recipient::DsaElGamal, TextData(5000), true},
    {"random bytes to DSA/ElGamal", Recipient::DsaElGamal, RandomData(70000), false},
    {"empty to DSA/ElGamal", Recipient::DsaElGamal, "", true},
    {"text to Ed25519/Cv25519", Recipient::Ed25519, TextData(100000), false},
    {"one byte to Ed25519/Cv25519, armored", Recipient::Ed25519, "x", true},
    {"text to our CAST5 key, armored", Recipient::Cast5, TextData(3000), true},
    {"random bytes to our CAST5 key", Recipient::Cast5, RandomData(1000, 7), false},
};

// The same key set serves both directions: its public half as recipient, its secret half, unlocked
// by the passphrase, as reader.
TEST_P(MessageEncode, RoundTripsThroughTheRecipientsKey) {
  for (const RoundTrip& trip : kRoundTrips) {
    SCOPED_TRACE(trip.name);
    // Cast5 is the fall-through of this chain, so a new Recipient value needs a branch of its own
    // or it would be run with the CAST5 key.
    const KeySetRef keys = trip.recipient == Recipient::DsaElGamal ? DsaElGamal()
                           : trip.recipient == Recipient::Ed25519  ? Ed25519()
                                                                   : Cast5Key();
    // Version() goes along on binary rows too, which shows that the option is accepted when there
    // is no armor to carry it.
    const Encoded message =
        EncodeBuffer(trip.data, {EncryptTo(keys), Compression(true), Armor(trip.armor), Version()});
    ASSERT_EQ(message.result, 0);
    // With a start position of 0, rfind can match only at the very front, so this is a prefix
    // test. It works both ways: armored rows must begin with the line and binary rows must not.
    EXPECT_EQ(message.data.rfind("-----BEGIN PGP MESSAGE-----\n", 0) == 0, trip.armor);
    // Short rows are left out because their search would prove nothing: an empty string is found
    // in any message, and a lone "x" can turn up in ciphertext by chance.
    if (trip.data.size() >= 16) {
      EXPECT_EQ(message.data.find(trip.data.substr(0, 16)), std::string::npos) << "the data is in the clear";
    }

    const Decoded decoded = DecodeBuffer(message.data, {KeysOf(keys), Passphrase()});
    ASSERT_EQ(decoded.result, 0);
    EXPECT_TRUE(SameBytes(decoded.data, trip.data));
    EXPECT_TRUE(decoded.events.empty()) << "an unsigned message reported a signature";
  }
}

// Signer and recipient come from different sets, so decrypting and verifying each depend on a key
// the other cannot supply.
TEST_P(MessageEncode, SignedAndEncryptedMessageReportsItsSigner) {
  const KeySetRef recipient = DsaElGamal();
  const KeySetRef signerSet = Ed25519();
  const KeyObjRef signer = FirstKey(signerSet);
  const std::string data = TextData(2000);
  const Encoded message = EncodeBuffer(data, {EncryptTo(recipient), SignWith(signer), Armor(), Version()});
  ASSERT_EQ(message.result, 0);

  // The recipient's set opens the message and the signer's set lets the signature be checked. The
  // signer's set must be the very one used for signing, since the event's key is compared with it
  // by handle.
  const Decoded decoded = DecodeBuffer(message.data, {KeysOf(recipient), KeysOf(signerSet), Passphrase()});
  ASSERT_EQ(decoded.result, 0);
  EXPECT_TRUE(SameBytes(decoded.data, data));
  // Fatal on purpose: the next line indexes the vector, which would be undefined with no event in
  // it.
  ASSERT_EQ(decoded.events.size(), 1u);
  const EventSignatureData& event = decoded.events[0];
  EXPECT_EQ(event.signingKey, signer);
  EXPECT_EQ(event.checked, 1);
  EXPECT_EQ(event.verified, 1);
  EXPECT_EQ(EventKeyID(event), KeyIDOfKey(signer));
  EXPECT_TRUE(EventKeyIDPaddingIsZero(event));
  // The clock may differ slightly between encode and check, so a day (86400 seconds) is allowed
  // either way. Signed 64-bit values keep the comparison from mixing signed and unsigned types.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_LE(static_cast<std::int64_t>(event.creationTime), now + 86400);
  EXPECT_GE(static_cast<std::int64_t>(event.creationTime), now - 86400);
}

// The signer's set is withheld from the decode, so the signature can be seen but not verified.
TEST_P(MessageEncode, SignerOutsideTheKeysGivenIsReportedUnchecked) {
  const KeySetRef recipient = DsaElGamal();
  const KeyObjRef signer = FirstKey(Ed25519());
  const std::string data = "signed by someone the reader does not know";
  const Encoded message = EncodeBuffer(data, {EncryptTo(recipient), SignWith(signer)});
  ASSERT_EQ(message.result, 0);

  const Decoded decoded = DecodeBuffer(message.data, {KeysOf(recipient), Passphrase()});
  ASSERT_EQ(decoded.result, 0) << "an unknown signer does not stop the decode";
  EXPECT_TRUE(SameBytes(decoded.data, data));
  ASSERT_EQ(decoded.events.size(), 1u);
  // A null key with both flags at zero means that no check took place, as opposed to a check that
  // failed.
  EXPECT_EQ(decoded.events[0].signingKey, nullptr);
  EXPECT_EQ(decoded.events[0].checked, 0);
  EXPECT_EQ(decoded.events[0].verified, 0);
  // Key ID and creation time come from the signature itself, so they are reported even without the
  // signer's key.
  EXPECT_EQ(EventKeyID(decoded.events[0]), KeyIDOfKey(signer));
  EXPECT_NE(decoded.events[0].creationTime, 0u);
}

TEST_P(MessageEncode, SignedOnlyMessageDecodesToItsData) {
  const KeySetRef signerSet = DsaElGamal();
  const KeyObjRef signer = FirstKey(signerSet);
  const std::string data = TextData(800);
  const Encoded message = EncodeBuffer(data, {SignWith(signer), Armor()});
  ASSERT_EQ(message.result, 0);

  // No passphrase is given: nothing is encrypted, and verifying takes only the public key.
  const Decoded decoded = DecodeBuffer(message.data, {KeysOf(signerSet)});
  ASSERT_EQ(decoded.result, 0);
  EXPECT_TRUE(SameBytes(decoded.data, data));
  ASSERT_EQ(decoded.events.size(), 1u);
  EXPECT_EQ(decoded.events[0].verified, 1);
  EXPECT_EQ(decoded.events[0].signingKey, signer);
}

TEST_P(MessageEncode, TwoSignersGiveTwoEvents) {
  const KeySetRef first = DsaElGamal();
  const KeySetRef second = Ed25519();
  // The first set is both recipient and signer, so the decode needs it for two purposes and the
  // second set for verification alone.
  const Encoded message =
      EncodeBuffer("two of us", {EncryptTo(first), SignWith(FirstKey(first)), SignWith(FirstKey(second))});
  ASSERT_EQ(message.result, 0);
  const Decoded decoded = DecodeBuffer(message.data, {KeysOf(first), KeysOf(second), Passphrase()});
  ASSERT_EQ(decoded.result, 0);
  ASSERT_EQ(decoded.events.size(), 2u);
  // Both handles are gathered and searched, so the test does not depend on the order in which the
  // signatures are reported.
  std::vector<KeyObjRef> signers{decoded.events[0].signingKey, decoded.events[1].signingKey};
  EXPECT_NE(std::find(signers.begin(), signers.end(), FirstKey(first)), signers.end());
  EXPECT_NE(std::find(signers.begin(), signers.end(), FirstKey(second)), signers.end());
  for (const auto& event : decoded.events) EXPECT_EQ(event.verified, 1);
}

// The rows cross the signer's own passphrase with the one given to the whole call. The second row
// settles the precedence: a wrong one of its own fails even though the call's would have worked.
TEST_P(MessageEncode, SigningPassphraseIsTheSignersOwnElseTheCalls) {
  const KeySetRef keys = Ed25519();
  const KeyObjRef signer = FirstKey(keys);
  // Calls the entry point itself, with the end marker straight after the signer, so that no
  // passphrase option is attached to the signing key.
  const auto withoutPassphrase = [&] {
    return reinterpret_cast<OptionListRef>(
        CallVariadic(EntryAddress(sdk().PGPOSignWithKey), true, {context(), signer}, {}, Closing::WithEndMarker));
  };
  struct Case {
    const char* name;
    OptionLists options;
    SdkError expected;
  };
  const std::vector<Case> cases = {
      {"own, wrong", {SignWith(signer, "not it")}, kPGPError_BadPassphrase},
      {"own, wrong, the call's right", {SignWith(signer, "not it"), Passphrase()}, kPGPError_BadPassphrase},
      {"none, the call's right", {withoutPassphrase(), Passphrase()}, 0},
      {"none at all", {withoutPassphrase()}, kPGPError_BadPassphrase},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OptionLists options{EncryptTo(keys)};
    options.insert(options.end(), test.options.begin(), test.options.end());
    const Encoded message = EncodeBuffer("data", options);
    EXPECT_EQ(message.result, test.expected);
    // Output must exist exactly when the encode succeeds. In the third row the expected code is 0,
    // so the right side is false and the data may not be empty.
    EXPECT_EQ(message.data.empty(), test.expected != 0);
  }
}

// Encrypting needs only a public key, so the expected code points at the signer and not at the
// recipient, though both are the same key.
TEST_P(MessageEncode, SignerWithoutSecretKeyIsRefused) {
  const KeySetRef publicOnly = ImportFile(KeyTesting::kRsa);
  const Encoded message = EncodeBuffer("data", {EncryptTo(publicOnly), SignWith(FirstKey(publicOnly))});
  EXPECT_EQ(message.result, kPGPError_SecretKeyNotFound);
}

TEST_P(MessageEncode, UnprotectedSignerNeedsNoPassphrase) {
  const KeySetRef open = ImportFile(KeyTesting::kUnprotected);
  // There is no recipient because a detached signature refuses one. The result holds the signature
  // alone, which is why the data is passed again for the check.
  const Encoded signature = EncodeBuffer("data", {DetachedSig(), SignWith(FirstKey(open), "")});
  ASSERT_EQ(signature.result, 0);
  const Decoded checked = VerifyBuffers("data", signature.data, {KeysOf(open)});
  EXPECT_EQ(checked.result, 0);
  ASSERT_EQ(checked.events.size(), 1u);
  EXPECT_EQ(checked.events[0].verified, 1);
}

// Each key is the only recipient, so no other key can rescue the encode, and the code must match
// the one stored beside that key.
TEST_P(MessageEncode, RecipientThatCannotEncryptIsRefused) {
  // Signing-only, expired and revoked keys have nothing to encrypt to, each
  // for a reason of its own.
  for (const UnusableRecipient& test : kUnusableRecipients) {
    SCOPED_TRACE(test.key->file);
    const Encoded message = EncodeBuffer("data", {EncryptTo(ImportFile(*test.key))});
    EXPECT_EQ(message.result, test.expected);
  }
}

// These rows go through Encode with hand-made lists, since leaving out or doubling the input or
// output is the point of several of them.
TEST_P(MessageEncode, EncodeOptionsThatMakeNoMessageAreRefused) {
  const KeySetRef keys = DsaElGamal();
  const KeyObjRef signer = FirstKey(keys);
  const std::string data = "data";
  // Shared by the rows and never reset, so a block written by one row would also fail the check in
  // each row after it.
  void* block = nullptr;
  std::uint32_t length = 0;
  // Makes a new output list at each use. The row with two outputs calls it twice, and both lists
  // then point at the same block and length.
  const auto output = [&] { return sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length); };
  struct Case {
    const char* name;
    SdkError expected;
    OptionLists lists;
  };
  const std::vector<Case> cases = {
      {"no recipient and no signer", kPGPError_BadParams, {InBuffer(data), output(), Armor()}},
      {"detached signature without a signer", kPGPError_BadParams, {InBuffer(data), output(), DetachedSig()}},
      {"detached signature with a recipient", kPGPError_BadParams,
       {InBuffer(data), output(), DetachedSig(), SignWith(signer), EncryptTo(keys)}},
      {"no input", kPGPError_OptionNotFound, {output(), EncryptTo(keys)}},
      {"no output", kPGPError_OptionNotFound, {InBuffer(data), EncryptTo(keys)}},
      {"two inputs", kPGPError_BadParams, {InBuffer(data), InBuffer(data), output(), EncryptTo(keys)}},
      {"two outputs", kPGPError_BadParams, {InBuffer(data), output(), output(), EncryptTo(keys)}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Encode(test.lists), test.expected);
    EXPECT_EQ(block, nullptr);
  }
}

TEST_P(MessageEncode, DeadHandlesAreBadParams) {
  const KeySetRef keys = DsaElGamal();
  const std::string data = "data";
  void* block = nullptr;
  std::uint32_t length = 0;
  const OptionListRef input = InBuffer(data);
  const OptionListRef output = sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length);
  const OptionListRef recipients = EncryptTo(keys);
  // A list already used up, a forged list and a dead context.
  const OptionListRef used = Armor();
  // Freed before use, so the handle is stale while the input, output and recipient beside it are
  // in order. The refusal can then come only from the stale one.
  EXPECT_EQ(sdk().PGPFreeOptionList(used), 0);
  EXPECT_EQ(Encode({input, output, recipients, used}), kPGPError_BadParams);
  // This number was never handed out as a list. It has to be recognized as foreign without being
  // followed as a pointer, which would likely crash the test.
  EXPECT_EQ(Encode({reinterpret_cast<OptionListRef>(std::uintptr_t{0x5EED})}), kPGPError_BadParams);
  const auto deadContext = reinterpret_cast<SdkAbi::ContextRef>(std::uintptr_t{0xDEAD});
  // Made as a raw variadic call so that the context argument can be chosen here.
  EXPECT_EQ(static_cast<SdkError>(CallVariadic(EntryAddress(sdk().PGPDecode), false, {deadContext}, {InBuffer(data)},
                                               Closing::WithEndMarker)),
            kPGPError_BadParams);
  EXPECT_EQ(block, nullptr);
}

// The cipher an encode chose, as RNP reads it from the message with the
// recipient's secret key.
std::string CipherOf(const std::string& message, const std::string& secretKeyText) {
  rnp_ffi_t ffi = nullptr;
  rnp_ffi_create(&ffi, "GPG", "GPG");
  // Frees the FFI object on return, after the handles created from it have been destroyed by hand
  // below.
  const std::unique_ptr<rnp_ffi_st, decltype(&rnp_ffi_destroy)> ownedFfi(ffi, &rnp_ffi_destroy);
  // RNP can reject SHA-1 signatures by date. This rule accepts them from time 0 on, for signatures
  // on keys only, so that a test key with a SHA-1 self-signature stays usable.
  rnp_add_security_rule(ffi, RNP_FEATURE_HASH_ALG, "SHA1", RNP_SECURITY_VERIFY_KEY | RNP_SECURITY_OVERRIDE, 0,
                        RNP_SECURITY_DEFAULT);
  rnp_ffi_set_pass_provider(
      ffi,
      [](rnp_ffi_t, void*, rnp_key_handle_t, const char*, char buffer[], std::size_t size) {
        // snprintf returns the passphrase's length, so a non-empty one counts as supplied. It also
        // ends the string within the given size.
        return snprintf(buffer, size, "%s", KeyTesting::kPassphrase) > 0;
      },
      nullptr);
  rnp_input_t keys = nullptr;
  // The final false tells RNP not to copy the bytes, so the string must live until the input is
  // destroyed. The message input below relies on the same.
  rnp_input_from_memory(&keys, reinterpret_cast<const std::uint8_t*>(secretKeyText.data()), secretKeyText.size(),
                        false);
  EXPECT_EQ(rnp_import_keys(ffi, keys, RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS, nullptr), RNP_SUCCESS);
  rnp_input_destroy(keys);
  rnp_input_t input = nullptr;
  rnp_input_from_memory(&input, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), false);
  rnp_output_t output = nullptr;
  // The plaintext is thrown away; only the facts about its protection are wanted.
  rnp_output_to_null(&output);
  rnp_op_verify_t op = nullptr;
  rnp_op_verify_create(&op, ffi, input, output);
  // The protection is known only once the message has been processed, so this must run before the
  // query. It is EXPECT because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(rnp_op_verify_execute(op), RNP_SUCCESS);
  char* mode = nullptr;
  char* cipher = nullptr;
  bool valid = false;
  rnp_op_verify_get_protection_info(op, &mode, &cipher, &valid);
  // Joins the parts into one comparable string such as "cfb-mdc AES256 checked". A missing mode or
  // cipher becomes an empty part, since building a std::string from null is undefined.
  const std::string found = std::string(mode != nullptr ? mode : "") + " " + (cipher != nullptr ? cipher : "") +
                            (valid ? " checked" : "");
  rnp_buffer_destroy(mode);
  rnp_buffer_destroy(cipher);
  // The operation goes first because it was created over the output and input freed after it.
  rnp_op_verify_destroy(op);
  rnp_output_destroy(output);
  rnp_input_destroy(input);
  return found;
}

TEST_P(MessageEncode, CipherIsTheStrongestAllRecipientsAllow) {
  const std::string dsaElGamal = KeyTesting::ReadKeyFile(KeyTesting::kDsaElGamal.file);
  // GnuPG's keys prefer AES256, AES192, AES128, TripleDES; our key builder's
  // key here only CAST5. Together they share only TripleDES, which RFC 4880
  // makes implicit in every list.
  struct Case {
    const char* name;
    std::vector<KeySetRef> recipients;
    const std::string& secretKey;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"GnuPG's DSA/ElGamal key", {DsaElGamal()}, dsaElGamal, "cfb-mdc AES256 checked"},
      {"our CAST5 key", {Cast5Key()}, Cast5KeyText(), "cfb-mdc CAST5 checked"},
      {"both", {DsaElGamal(), Cast5Key()}, dsaElGamal, "cfb-mdc TRIPLEDES checked"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OptionLists options;
    // Each set becomes a recipient list of its own, so the last row shows that the choice is made
    // across lists and not within one.
    for (KeySetRef set : test.recipients) options.push_back(EncryptTo(set));
    const Encoded message = EncodeBuffer(TextData(100), options);
    ASSERT_EQ(message.result, 0);
    // One recipient's secret key is enough even for the message to both, because all recipients
    // share a single session key and cipher.
    EXPECT_EQ(CipherOf(message.data, test.secretKey), test.expected);
  }
}

TEST_P(MessageEncode, CompressesOnlyWhatShrinks) {
  // Signed messages show their packets: a compressed packet (8) comes first
  // when the data was compressed, else the one-pass signature (4).
  const KeyObjRef signer = FirstKey(ImportFile(KeyTesting::kUnprotected));
  struct Case {
    const char* name;
    std::string data;
    // What is asked for, which need not be what happens: "abc" is sent with compression on and
    // still starts with packet 4, as compressing it would not make it smaller.
    bool compression;
    int firstPacket;
  };
  const std::vector<Case> cases = {
      {"text", TextData(200000), true, 8},
      {"random bytes", RandomData(200000), true, 4},
      {"text with compression off", TextData(200000), false, 4},
      {"a few bytes", "abc", true, 4},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Neither encrypted nor armored, so the first packet header is readable at the start of the
    // output.
    const Encoded message = EncodeBuffer(test.data, {SignWith(signer, ""), Compression(test.compression)});
    ASSERT_EQ(message.result, 0);
    EXPECT_EQ(FirstPacketTag(message.data), test.firstPacket);
    if (test.firstPacket == 8) {
      // For 200000 bytes of text the limit is 66666, so a compressed packet that merely wraps the
      // data would fail.
      EXPECT_LT(message.data.size(), test.data.size() / 3);
    }
  }
}

TEST_P(MessageEncode, ArmorCarriesTheVersionBanner) {
  const KeySetRef keys = DsaElGamal();
  struct Case {
    const char* name;
    const char* banner;  // null: no version option
    const char* header;  // what follows the BEGIN line
  };
  const Case cases[] = {
      {"banner", kBanner, "Version: Tarnwick message tests 0.1\n\n"},
      {"banner with a line break", "one\ntwo", "Version: one two\n\n"},
      {"no banner", nullptr, "\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OptionLists options{EncryptTo(keys), Armor()};
    // Without a banner the option is left out altogether, instead of being passed with a null
    // string.
    if (test.banner != nullptr) options.push_back(Version(test.banner));
    const Encoded message = EncodeBuffer("data", options);
    ASSERT_EQ(message.result, 0);
    // The blank line that closes the armor headers is part of each expected header, so an extra
    // header would fail too. A raw line break in the banner would split its header line, hence the
    // space expected in its place.
    EXPECT_EQ(message.data.rfind(std::string("-----BEGIN PGP MESSAGE-----\n") + test.header, 0), 0u)
        << message.data;
    // The END line is 25 characters plus its line feed. A distance of 26 from its last occurrence
    // to the end means that nothing follows it.
    EXPECT_EQ(message.data.size() - message.data.rfind("-----END PGP MESSAGE-----\n"), 26u);
  }
}

TEST_P(MessageEncode, ArmorLinesAreWholeForEveryLength) {
  // Lengths around the 48 bytes of one armor line; RNP's armor reader checks
  // the base64 and the checksum on the way back.
  const KeySetRef signerSet = ImportFile(KeyTesting::kUnprotected);
  const KeyObjRef signer = FirstKey(signerSet);
  // Full lines hold 48 bytes as 64 characters, and base64 works in groups of three bytes, so the
  // small sizes vary the padding and the others the line breaks.
  for (std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 95u, 96u, 97u, 5000u}) {
    SCOPED_TRACE(size);
    const std::string data = RandomData(size, static_cast<std::uint32_t>(size) + 3);
    // Compression is off so that the length of the armored body follows the length of the data.
    const Encoded message = EncodeBuffer(data, {SignWith(signer, ""), Armor(), Compression(false)});
    ASSERT_EQ(message.result, 0);
    std::istringstream lines(message.data);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 64u);
    const Decoded decoded = DecodeBuffer(message.data, {KeysOf(signerSet)});
    ASSERT_EQ(decoded.result, 0);
    EXPECT_TRUE(SameBytes(decoded.data, data));
    ASSERT_EQ(decoded.events.size(), 1u);
    EXPECT_EQ(decoded.events[0].verified, 1);
  }
}

// TEST_P bodies are only patterns; without this instantiation none of the tests above would run.
ENGINE_TEST_ON_BOTH_LIBRARIES(MessageEncode);

}  // namespace
}  // namespace MessageTesting
