// The failures a user meets say nothing on the program's standard error:
// the engine reports them by code, and finds the cause itself before RNP
// would print it. Rows marked loud still reach RNP, which prints its own
// diagnostics on the standard error (RNP 0.16 has no switch for them); the
// row names the message RNP prints, and only its code is checked.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"
#include "tests/support/engine/StderrCapture.h"

namespace MessageTesting {
namespace {

namespace Codes = TarnwickEngine;

// Adds nothing to MessageTest; a class of its own gives these tests their own suite name.
class MessageQuiet : public MessageTest {};

// Cancels at its third progress event: after the start, with the input
// partly read.
SdkError CancelLater(SdkAbi::ContextRef, SdkAbi::Event* event, void* userValue) {
  if (event->type != SdkAbi::kProgressEvent) return 0;
  // The count lives with the caller and has to start at 0. Events one and two are answered with 0,
  // the third with 1. An event after that would be let through but raise the count to 4, which the
  // callers' check for 3 would catch.
  return ++*static_cast<int*>(userValue) == 3 ? 1 : 0;
}

TEST_P(MessageQuiet, FailuresPrintNothing) {
  // Three keys of different kinds: the failures have to be quiet for each of the algorithms, and a
  // message to one key serves as the message for another key.
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(30000);
  const std::string toAlice = EncodeBuffer(data, {EncryptTo(alice)}).data;
  // Without compression the message is longer than its 30000 bytes of text, so its middle lies in
  // the encrypted data, well past the packet with the session key. The changes and cuts at half
  // the size rely on that.
  const std::string toRita = EncodeBuffer(data, {EncryptTo(rita), Compression(false)}).data;
  const std::string toCarol = EncodeBuffer(data, {EncryptTo(carol), Compression(false)}).data;
  const std::string toCarolArmored = EncodeBuffer(data, {EncryptTo(carol), Armor()}).data;
  // Long enough for several chunks in bulk and several reads of RNP's.
  const std::string longData = RandomData(3 * (std::size_t{1} << 20) + 12345, 7);
  const std::string longToRita = EncodeBuffer(longData, {EncryptTo(rita)}).data;
  const std::string longToCarol = EncodeBuffer(longData, {EncryptTo(carol)}).data;
  const std::string longSignature = EncodeBuffer(longData, {DetachedSig(), SignWith(FirstKey(carol))}).data;
  // Fatal, because the lines below cut and change these strings at places computed from their
  // sizes, which makes no sense for an empty one.
  ASSERT_FALSE(toAlice.empty() || toRita.empty() || toCarol.empty() || toCarolArmored.empty() ||
               longToRita.empty() || longToCarol.empty() || longSignature.empty());
  // Inputs outlive the calls that read them.
  const std::string changedToRita = Flipped(toRita, toRita.size() / 2);
  // One place in the encrypted data is changed and the length stays the same, so the packets still
  // parse and the damage shows in the integrity check.
  const std::string changedToCarol = Flipped(toCarol, toCarol.size() / 2);
  const std::string halfToCarol = toCarol.substr(0, toCarol.size() / 2);
  const std::string halfArmored = toCarolArmored.substr(0, toCarolArmored.size() / 2);
  // Three quarters of more than 3 MiB leaves over 2 MiB, so decryption is well under way before
  // the input ends too early.
  const std::string longCutToRita = longToRita.substr(0, longToRita.size() * 3 / 4);
  const std::string longCutToCarol = longToCarol.substr(0, longToCarol.size() * 3 / 4);
  // The long counterpart of the change above: here data has already been read in several pieces
  // when the damage is met.
  const std::string longChangedToRita = Flipped(longToRita, longToRita.size() / 2);
  const std::string longChangedToCarol = Flipped(longToCarol, longToCarol.size() / 2);
  const std::string junk = RandomData(3000);
  const std::string junkText = "this is not a message\n";
  // A new-format session-key packet tag, then junk; an AEAD packet tag, which RNP does not start a message with.
  const std::string junkAfterTag = "\xC1" + junk;
  // 0xC0 marks a new-format packet and the low bits hold its tag: 0xC1 above is tag 1, 0xD4 is tag
  // 20.
  const std::string aeadFirst = "\xD4" + junk;
  // Armor with nothing inside, cut after its first line or whole; a key block where a message belongs.
  const std::string emptyArmor = "-----BEGIN PGP MESSAGE-----\n\n";
  const std::string emptyArmorWhole = "-----BEGIN PGP MESSAGE-----\n\n-----END PGP MESSAGE-----\n";
  // Well-formed armor with valid packets inside, but of the wrong kind, so a check of the armor or
  // the packet framing alone would let it through.
  const std::string keyBlock = KeyTesting::ReadKeyFile(KeyTesting::kRsa.file);
  TempFolder folder;
  const std::string cutFile = folder.Path("cut");
  WriteFile(cutFile, longCutToRita);
  const std::string cutSignatureFile = folder.Path("cut.sig");
  // Just the last byte is missing, the smallest cut there is; the buffer row for a cut signature
  // takes away half.
  WriteFile(cutSignatureFile, longSignature.substr(0, longSignature.size() - 1));

  // One row of the table below: a failing call, the code it has to give and, if RNP still speaks,
  // the words it prints.
  struct Case {
    const char* name;
    // Stored and not yet run, so that the call happens inside the loop, with the capture of the
    // standard error already in place.
    std::function<SdkError()> call;
    SdkError expected;
    const char* loud = nullptr;  // what RNP still prints
  };
  // Many rows for damaged messages pass the passphrase "x", which is wrong, and still expect
  // kPGPError_CorruptData: the damage has to be reported ahead of the passphrase. Rows for changed
  // contents pass the right one, as the integrity check comes after decryption.
  const auto decode = [&](const std::string& message, KeySetRef keys, const char* passphrase) {
    return DecodeBuffer(message, {KeysOf(keys), Passphrase(passphrase)}).result;
  };
  // RNP's own decryption, as for the messages the bulk road does not take.
  const auto decodeByRnp = [&](const std::string& message, KeySetRef keys) {
    // Lives until the result has been computed, so the switch covers just this one decode and
    // later rows find the bulk road as it was.
    const RnpDecodesOnly rnpOnly;
    return decode(message, keys, KeyTesting::kPassphrase);
  };
  // A call cancelled while it reads; it leaves no block behind.
  const auto cancelled = [&](bool encode, OptionLists options) {
    void* block = nullptr;
    std::uint32_t length = 0;
    int events = 0;
    options.push_back(sdk().PGPOEventHandler(context(), &CancelLater, &events));
    options.push_back(sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length));
    const SdkError result = encode ? Encode(options) : Decode(options);
    EXPECT_EQ(block, nullptr);
    // Fewer than three events would mean that nothing was cancelled, more that the call went on
    // after the answer.
    EXPECT_EQ(events, 3);
    return result;
  };
  // Apart from the helper above because checking a signature has no output block. The signed data
  // is given inside DetachedSig, and the signature is the main input.
  const auto cancelledVerify = [&] {
    int events = 0;
    const SdkError result = Decode({DetachedSig({InBuffer(longData)}), InBuffer(longSignature), KeysOf(carol),
                                    sdk().PGPOEventHandler(context(), &CancelLater, &events)});
    EXPECT_EQ(events, 3);
    return result;
  };
  // The lambdas refer to the strings, keys and helpers above, so the table is good only within
  // this test. Several kinds of damage come twice, in bulk and by RNP, since each road finds the
  // failure in its own way but has to give the same code.
  const std::vector<Case> cases = {
      {"wrong passphrase", [&] { return decode(toAlice, alice, "wrong"); }, Codes::kPGPError_BadPassphrase},
      {"wrong passphrase, decrypted in bulk", [&] { return decode(toRita, rita, "wrong"); },
       Codes::kPGPError_BadPassphrase},
      {"no passphrase", [&] { return DecodeBuffer(toRita, {KeysOf(rita)}).result; }, Codes::kPGPError_BadPassphrase},
      {"message for another key", [&] { return decode(toRita, carol, KeyTesting::kPassphrase); },
       Codes::kPGPError_SecretKeyNotFound},
      {"message changed, decrypted in bulk", [&] { return decode(changedToRita, rita, KeyTesting::kPassphrase); },
       Codes::kPGPError_IntegrityCheckFailed},
      {"message changed, to an ECDH key", [&] { return decode(changedToCarol, carol, KeyTesting::kPassphrase); },
       Codes::kPGPError_IntegrityCheckFailed},
      {"message changed, bulk road off", [&] { return decodeByRnp(changedToCarol, carol); },
       Codes::kPGPError_IntegrityCheckFailed, "mdc hash check failed"},
      {"long message changed, decrypted in bulk",
       [&] { return decode(longChangedToRita, rita, KeyTesting::kPassphrase); }, Codes::kPGPError_IntegrityCheckFailed,
       "failed to read data chunk"},
      {"long message changed, bulk road off", [&] { return decodeByRnp(longChangedToCarol, carol); },
       Codes::kPGPError_IntegrityCheckFailed, "mdc hash check failed"},
      {"message cut short", [&] { return decode(halfToCarol, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"message cut short, bulk road off", [&] { return decodeByRnp(halfToCarol, carol); },
       Codes::kPGPError_CorruptData},
      {"armored message cut short", [&] { return decode(halfArmored, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"long message cut short, decrypted in bulk",
       [&] { return decode(longCutToRita, rita, KeyTesting::kPassphrase); }, Codes::kPGPError_CorruptData,
       "failed to read data chunk"},
      {"long message cut short, bulk road off", [&] { return decodeByRnp(longCutToCarol, carol); },
       Codes::kPGPError_CorruptData, "failed to read data chunk"},
      {"long message cut short, read from a file",
       [&] {
         // The file holds the same bytes as the cut message of the bulk row, so reading from a
         // file has to end in the same code as reading from a buffer.
         void* block = nullptr;
         std::uint32_t length = 0;
         return Decode({InFile(cutFile), sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length),
                        KeysOf(rita), Passphrase()});
       },
       Codes::kPGPError_CorruptData, "failed to read data chunk"},
      {"junk bytes", [&] { return decode(junk, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"junk bytes after a packet tag", [&] { return decode(junkAfterTag, carol, "x"); },
       Codes::kPGPError_CorruptData},
      {"AEAD data first", [&] { return decode(aeadFirst, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"junk text", [&] { return decode(junkText, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"armor without a message", [&] { return decode(emptyArmor, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"whole armor without a message", [&] { return decode(emptyArmorWhole, carol, "x"); },
       Codes::kPGPError_CorruptData},
      {"a key block as a message", [&] { return decode(keyBlock, carol, "x"); }, Codes::kPGPError_CorruptData},
      {"armor without a signature", [&] { return VerifyBuffers(data, emptyArmor, {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData, "premature end of armored input; cannot read packet tag"},
      {"a key block as a signature", [&] { return VerifyBuffers(data, keyBlock, {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData},
      {"junk signature", [&] { return VerifyBuffers(data, junk, {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData},
      {"junk signature after a packet tag", [&] { return VerifyBuffers(data, junkAfterTag, {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData},
      {"junk text as a signature", [&] { return VerifyBuffers(data, junkText, {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData},
      {"signature cut short",
       [&] { return VerifyBuffers(longData, longSignature.substr(0, longSignature.size() / 2), {KeysOf(carol)}).result; },
       Codes::kPGPError_CorruptData},
      {"signature cut short, read from a file",
       [&] { return Decode({DetachedSig({InBuffer(longData)}), InFile(cutSignatureFile), KeysOf(carol)}); },
       Codes::kPGPError_CorruptData},
      {"cancelled while signing", [&] { return cancelled(true, {InBuffer(longData), SignWith(FirstKey(carol))}); },
       Codes::kPGPError_UserAbort},
      {"cancelled while encrypting on RNP's road",
       [&] {
         // Created inside the lambda so that the bulk road is off during this call alone, not
         // while the table is built or other rows run.
         const RnpEncodesOnly rnpOnly;
         return cancelled(true, {InBuffer(longData), EncryptTo(rita)});
       },
       Codes::kPGPError_UserAbort},
      {"cancelled while checking a detached signature", cancelledVerify, Codes::kPGPError_UserAbort},
      {"cancelled while decrypting in bulk",
       [&] { return cancelled(false, {InBuffer(longToRita), KeysOf(rita), Passphrase()}); },
       Codes::kPGPError_UserAbort, "failed to read data chunk"},
      {"cancelled while decrypting, bulk road off",
       [&] {
         // The same cancel as in the row before, but on RNP's road; both have to end in
         // kPGPError_UserAbort.
         const RnpDecodesOnly rnpOnly;
         return cancelled(false, {InBuffer(longToCarol), KeysOf(carol), Passphrase()});
       },
       Codes::kPGPError_UserAbort, "failed to read data chunk"},
      {"junk key text",
       [&] {
         // Needed by the call but not looked at: the row compares the code alone.
         KeySetRef set = nullptr;
         // The frame of the armor is right and its contents are not base64 key data, so the
         // failure comes from what is inside.
         return TryImport("-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nnot a key\n-----END PGP PUBLIC KEY BLOCK-----\n",
                          &set);
       },
       Codes::kPGPError_NotKeyData},
      {"junk bytes as a key",
       [&] {
         // Here there is no armor at all, and the bytes have to be refused as binary key data.
         KeySetRef set = nullptr;
         return TryImport(junk, &set);
       },
       Codes::kPGPError_NotKeyData},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new capture for each row, set up just before the call, so that what it holds belongs to
    // this row.
    StderrCapture capture;
    const SdkError result = test.call();
    // Taken before the checks, so that the text compared is what the call itself printed.
    const std::string printed = capture.Text();
    EXPECT_EQ(result, test.expected);
    // For a loud row the text is not compared with the message it names; the row just goes without
    // the check for silence.
    if (test.loud == nullptr) {
      EXPECT_EQ(printed, "");
    }
  }
}

// What the keys and passphrase given can do for a message is told before
// RNP would say it; where that takes RNP (a passphrase packet, a key that
// opens), the message still decodes or fails as before.
TEST_P(MessageQuiet, KeyFailuresOfGnupgMessagesPrintNothing) {
  // Without GnuPG there are no messages to test with, so the test is skipped and does not count as
  // failed.
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
  TestGnupg::Home home("quiet-keys");
  ASSERT_TRUE(home.Ready());
  // Both keys go into the GnuPG home, so that gpg can encrypt to either of them by fingerprint.
  for (const KeyTesting::TestKey* key : {&KeyTesting::kRsaSecret, &KeyTesting::kEd25519}) {
    ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(KeyTesting::kPassphrase, "--import"),
                                 KeyTesting::ReadKeyFile(key->file)),
              0)
        << home.Log();
  }
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  // Can be named as a recipient but cannot decrypt, so the rows with it expect the same code as if
  // no key had been given.
  const KeySetRef ritaPublic = ImportFile(KeyTesting::kRsa);
  const KeySetRef frank = ImportFile(KeyTesting::kUnprotected);  // signs only
  // A key that encrypts and has no passphrase.
  ASSERT_TRUE(TestGnupg::Run(home.Gpg("--batch --pinentry-mode loopback --passphrase '' --quick-gen-key "
                                      "'Nora Open <nora@example.org>' future-default default never")))
      << home.Log();
  // This key is generated anew in each run, so its secret part is exported from the GnuPG home and
  // imported into the engine, where the other keys come from test files.
  const KeySetRef nora = Import(
      TestGnupg::ReadFrom(home.Gpg("--batch --pinentry-mode loopback --passphrase '' --armor "
                                   "--export-secret-keys nora@example.org"))
          .output);
  ASSERT_NE(nora, nullptr);
  const std::string data = TextData(20000);
  // The one plain text behind the gpg messages; rows that open compare their result with it.
  WriteFile(home.File("plain"), data);
  // Makes one message from the plain file with the options given and returns its bytes. On failure
  // it returns an empty string, which the assertion after the last message catches; a fatal
  // assertion cannot stand here, since the lambda returns a value.
  const auto gpg = [&](const std::string& options) {
    // The same output name is used for each message. Removing the old file first makes sure that a
    // failed run cannot pass off the previous message as its own.
    std::remove(home.File("message").c_str());
    const bool made = TestGnupg::Run(home.WithPassphrase(
        KeyTesting::kPassphrase, "--batch --yes --trust-model always " + options + " --output " +
                                     home.QuotedFile("message") + " " + home.QuotedFile("plain")));
    EXPECT_TRUE(made) << home.Log();
    return made ? ReadFile(home.File("message")) : std::string();
  };
  // Starts with a space so that it can be appended to other options or to another recipient.
  const auto to = [](const KeyTesting::TestKey& key) { return std::string(" --recipient ") + key.fingerprint; };
  const std::string toRita = gpg(to(KeyTesting::kRsaSecret) + " --encrypt");
  const std::string toBoth = gpg(to(KeyTesting::kRsaSecret) + to(KeyTesting::kEd25519) + " --encrypt");
  // With this option gpg leaves the key ID out of the session-key packet, so the recipient cannot
  // be found by ID and the given keys have to be tried.
  const std::string hiddenToRita = gpg("--throw-keyids" + to(KeyTesting::kRsaSecret) + " --encrypt");
  const std::string hiddenToBoth =
      gpg("--throw-keyids" + to(KeyTesting::kRsaSecret) + to(KeyTesting::kEd25519) + " --encrypt");
  // Encrypted to the passphrase that also protects the test keys, so the right one in the table
  // opens it without a key.
  const std::string symmetric = gpg("--cipher-algo AES256 --symmetric");
  // Can be opened in two ways, by the passphrase or by rita's key; the table tries it once with a
  // key that does not fit and once with the one that does.
  const std::string symmetricAndRita = gpg("--cipher-algo AES256 --symmetric --encrypt" + to(KeyTesting::kRsaSecret));
  const std::string toNora = EncodeBuffer(data, {EncryptTo(nora)}).data;
  ASSERT_FALSE(toRita.empty() || toBoth.empty() || hiddenToRita.empty() || hiddenToBoth.empty() ||
               symmetric.empty() || symmetricAndRita.empty() || toNora.empty());

  // Like the table of the test above, but with data in place of a call, as these rows differ just
  // in message, keys and passphrase.
  struct Case {
    const char* name;
    // A reference, so the message strings have to outlive the table.
    const std::string& message;
    std::vector<KeySetRef> keys;
    const char* passphrase;  // null: none given
    SdkError expected;
    const char* loud = nullptr;  // what RNP still prints
  };
  const char* const right = KeyTesting::kPassphrase;
  // The rule behind the codes: if a given secret key fits the message but stays locked, it is a
  // bad passphrase; if no given key can serve, the secret key is not found. So the message to
  // both, with carol's key and a wrong passphrase, gives the first, and with the keys of alice and
  // frank the second, although the passphrase is right.
  const std::vector<Case> cases = {
      {"named recipient, wrong passphrase", toRita, {rita}, "wrong", Codes::kPGPError_BadPassphrase},
      {"named recipient, no passphrase", toRita, {rita}, nullptr, Codes::kPGPError_BadPassphrase},
      {"named recipient, public key only", toRita, {ritaPublic, carol}, right, Codes::kPGPError_SecretKeyNotFound},
      {"two recipients, one key given, wrong passphrase", toBoth, {carol, alice}, "wrong",
       Codes::kPGPError_BadPassphrase},
      {"two recipients, neither key given", toBoth, {alice, frank}, right, Codes::kPGPError_SecretKeyNotFound},
      {"two recipients, the second key opens", toBoth, {carol}, right, 0},
      {"hidden recipient, wrong passphrase", hiddenToRita, {alice, rita}, "wrong", Codes::kPGPError_BadPassphrase},
      {"hidden recipient, no key of its algorithm", hiddenToRita, {alice, carol, ritaPublic}, right,
       Codes::kPGPError_SecretKeyNotFound},
      {"hidden recipients, one key given, wrong passphrase", hiddenToBoth, {carol}, "wrong",
       Codes::kPGPError_BadPassphrase},
      {"hidden recipients, one key opens", hiddenToBoth, {alice, carol}, right, 0},
      {"key without a passphrase, a passphrase given", toNora, {nora}, "wrong", 0},
      {"key without a passphrase, none given", toNora, {frank, nora}, nullptr, 0},
      {"passphrase message, right passphrase", symmetric, {}, right, 0},
      {"passphrase message, wrong passphrase", symmetric, {}, "wrong", Codes::kPGPError_BadPassphrase,
       "failed to obtain decrypting key or password"},
      {"passphrase and key, the passphrase opens", symmetricAndRita, {carol}, right, 0},
      {"passphrase and key, the key opens", symmetricAndRita, {rita}, right, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OptionLists options;
    // For a null passphrase the option is left out altogether, which is a different case from
    // passing a wrong one.
    if (test.passphrase != nullptr) options.push_back(Passphrase(test.passphrase));
    // One option for each key set, in the order of the row; some rows put a key that does not fit
    // ahead of the one that does.
    for (KeySetRef keys : test.keys) options.push_back(KeysOf(keys));
    StderrCapture capture;
    const Decoded decoded = DecodeBuffer(test.message, options);
    const std::string printed = capture.Text();
    EXPECT_EQ(decoded.result, test.expected);
    // A failed decode has to give no data at all, not even a part of the text.
    EXPECT_TRUE(SameBytes(decoded.data, test.expected == 0 ? data : ""));
    if (test.loud == nullptr) {
      EXPECT_EQ(printed, "");
    }
  }
}

// A signature with a hash that is no longer trusted (SHA-1, as GnuPG makes
// for DSA-1024) is reported through its event, not on the standard error.
TEST_P(MessageQuiet, WeakHashSignaturePrintsNothing) {
  // The signature has to come from gpg, so without it the test is skipped.
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
  TestGnupg::Home home("quiet");
  ASSERT_TRUE(home.Ready());
  ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(KeyTesting::kPassphrase, "--import"),
                               KeyTesting::ReadKeyFile(KeyTesting::kDsaElGamal.file)),
            0)
      << home.Log();
  const std::string data = TextData(1000);
  WriteFile(home.File("data"), data);
  // The digest is forced to SHA-1 by option, so the test does not depend on what gpg would choose
  // for this key by itself.
  ASSERT_TRUE(TestGnupg::Run(home.WithPassphrase(
      KeyTesting::kPassphrase, std::string("--digest-algo SHA1 --local-user ") + KeyTesting::kDsaElGamal.fingerprint +
                                   " --output " + home.QuotedFile("data.sig") + " --detach-sign " +
                                   home.QuotedFile("data"))))
      << home.Log();
  const std::string signature = ReadFile(home.File("data.sig"));
  const KeySetRef alice = DsaElGamal();
  // Begins after gpg has run and the key is imported, so nothing but the check of the signature
  // can add to it.
  StderrCapture capture;
  const Decoded checked = VerifyBuffers(data, signature, {KeysOf(alice)});
  const std::string printed = capture.Text();
  // The weak hash does not fail the call: the result is 0, and a caller has to look at the event
  // to learn about the signature.
  EXPECT_EQ(checked.result, 0);
  // Fatal, because the event is read by index next.
  ASSERT_EQ(checked.events.size(), 1u);
  // 2 is the OpenPGP number for SHA-1, which shows that gpg really used the weak hash and that
  // silence was tested on the intended case.
  EXPECT_EQ(checked.events[0].hashAlgorithm, 2);
  EXPECT_EQ(printed, "");
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageQuiet);

}  // namespace
}  // namespace MessageTesting
