// The failures a user meets in PGPEncode and PGPDecode, each with a code of
// its own, and none of them leaving an output block or file behind; the
// recipients of a message no key here opens are told to the event handler.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"

namespace MessageTesting {
namespace {

namespace Codes = TarnwickEngine;

// The tests drive encode, decode, verify and import to a chosen failure, then compare the returned
// code and look for anything left in memory or on disk. Two event handlers support them: one
// answers nonzero, which ends the call as a user abort, and the other logs recipient events and
// lets the call go on. The main table pairs an input with a function that builds the option lists
// from it, so one loop can run a row more than once. Where gpg can judge the same input or key,
// its refusal is required as well.
SdkError Cancel(SdkAbi::ContextRef, SdkAbi::Event*, void*) { return 1; }

// Handed to the handler as its user value, so it must outlive the call that it is registered with.
struct RecipientsLog {
  std::vector<SdkAbi::EventRecipientsData> events;
};

// Other event types pass through unrecorded, since the recipients member of the event's data is
// meaningful only for this type.
SdkError RecordRecipients(SdkAbi::ContextRef, SdkAbi::Event* event, void* userValue) {
  if (event->type == SdkAbi::kRecipientsEvent) {
    // Stored as a copy of the struct, so the log does not rely on the event after the handler has
    // returned.
    static_cast<RecipientsLog*>(userValue)->events.push_back(event->data.recipientsData);
  }
  // Zero lets the call continue, so the caller sees the call's own failure code and not a user
  // abort.
  return 0;
}

class MessageFailure : public MessageTest {
 protected:
  // GoogleTest makes a new fixture object for each test, so files from one test never appear in
  // another's listing.
  TempFolder folder_;
};

// Where gpg can judge the same input: in a home with every test key, or with
// Carol's alone (for a message that is not hers).
enum class Peer { None, AllKeys, CarolOnly };

// A throwaway GnuPG home per peer kind, made on first use.
class GnupgPeers {
 public:
  // True when gpg refuses to decrypt (or to import) the input.
  ::testing::AssertionResult Refuses(Peer peer, const std::string& input, bool keys = false) {
    TestGnupg::Home& home = HomeFor(peer);
    // Reported as a failed result and not as a refusal; otherwise a home that could not be set up
    // would look like gpg agreeing with us.
    if (!home.Ready()) return ::testing::AssertionFailure() << "no GnuPG home";
    // Replaces the input left by the previous row that used this home.
    WriteFile(home.File("input"), input);
    // With --yes, gpg may overwrite an output file from an earlier row. Without it, gpg could
    // refuse because the file exists, and that would be mistaken for a refusal of the message.
    const std::string command =
        keys ? "--import " + home.QuotedFile("input")
             : "--yes --output " + home.QuotedFile("output") + " --decrypt " + home.QuotedFile("input");
    // Success is inverted here: a command that works means gpg accepted what we refuse.
    if (TestGnupg::Run(home.WithPassphrase(KeyTesting::kPassphrase, command))) {
      return ::testing::AssertionFailure() << "gpg took it";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  TestGnupg::Home& HomeFor(Peer peer) {
    // A reference to the member pointer, so that the home made below is kept for later rows. Any
    // peer but AllKeys lands on Carol's home, and None must be filtered out by the caller.
    std::unique_ptr<TestGnupg::Home>& home = peer == Peer::AllKeys ? all_ : carol_;
    if (home == nullptr) {
      home = std::make_unique<TestGnupg::Home>("failures");
      std::vector<const KeyTesting::TestKey*> keys{&KeyTesting::kEd25519};
      // Carol's key is in both homes. Her home lacks the other two, so a message to Rita has no
      // key there that could open it.
      if (peer == Peer::AllKeys) keys.insert(keys.end(), {&KeyTesting::kDsaElGamal, &KeyTesting::kRsaSecret});
      for (const KeyTesting::TestKey* key : keys) {
        // The key text is piped to gpg's standard input. A failed import is reported here, since a
        // home without its keys would refuse messages for the wrong reason.
        EXPECT_EQ(TestGnupg::WriteTo(home->WithPassphrase(KeyTesting::kPassphrase, "--import"),
                                     KeyTesting::ReadKeyFile(key->file)),
                  0)
            << home->Log();
      }
    }
    return *home;
  }

  std::unique_ptr<TestGnupg::Home> all_;
  std::unique_ptr<TestGnupg::Home> carol_;
};

// Each row is run with an allocated block and with an output file: the code
// is the same, and neither the block nor the file appears. A row whose input
// gpg can judge is given to gpg too, which must refuse it as well.
TEST_P(MessageFailure, EachFailureHasItsCodeAndLeavesNoOutput) {
  const KeySetRef alice = DsaElGamal();
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  const std::string data = TextData(30000);
  // Compression is off so that a byte changed in the middle falls in stored data and not in a
  // compressed stream. The compressed variant below covers the other case separately.
  const std::string toAlice = EncodeBuffer(data, {EncryptTo(alice), Compression(false)}).data;
  // Rows damage copies of these messages at chosen places. Half the size falls within the
  // encrypted data, while size() - 5 falls in the last 20 bytes, where the SHA-1 value of the
  // modification detection code is.
  const std::string toRita = EncodeBuffer(data, {EncryptTo(rita), Compression(false)}).data;
  const std::string toCarol = EncodeBuffer(data, {EncryptTo(carol), Compression(false)}).data;
  const std::string toCarolCompressed = EncodeBuffer(data, {EncryptTo(carol), Compression(true)}).data;
  const std::string toCarolArmored = EncodeBuffer(data, {EncryptTo(carol), Armor()}).data;
  // Past the bulk road's first chunk, so that the change shows once that road has opened it.
  const std::string longToRita = EncodeBuffer(RandomData(300000), {EncryptTo(rita)}).data;
  const std::string signature = EncodeBuffer(data, {DetachedSig(), SignWith(FirstKey(carol))}).data;
  // Checked together before use, because an empty message would make size() - 1 or size() - 5 wrap
  // around to a huge position in the rows below.
  ASSERT_FALSE(toAlice.empty() || toRita.empty() || toCarol.empty() || toCarolCompressed.empty() ||
               toCarolArmored.empty() || longToRita.empty() || signature.empty());
  // The parent folder is absent as well, so opening this path for input has to fail.
  const std::string missing = folder_.Path("missing/file");
  // Exists but holds nothing, which has a different code from a file that cannot be opened.
  WriteFile(folder_.Path("empty"), "");
  WriteFile(folder_.Path("message"), toAlice);

  enum class Call { Encode, Decode, Verify, Import };
  struct Case {
    const char* name;
    Call call;
    std::string input;  // the buffer input, kept by the row for the call
    // A function and not a finished set of lists, because most rows run twice and each run builds
    // its lists anew. Import rows leave it null, and calling it for them would throw.
    std::function<OptionLists(const std::string& input)> options;  // besides the output
    SdkError expected;
    // Defaults to no gpg check, which suits failures that lie in our options, such as a wrong
    // passphrase or a cancelled call.
    Peer peer = Peer::None;
  };
  // The inner lambda copies the key set and the passphrase pointer, since the outer parameters are
  // gone by the time a row runs.
  const auto decodeWith = [&](KeySetRef keys, const char* passphrase = KeyTesting::kPassphrase) {
    return [this, keys, passphrase](const std::string& input) {
      return OptionLists{InBuffer(input), KeysOf(keys), Passphrase(passphrase)};
    };
  };
  // The key is imported inside the inner lambda, so each run of the row has a newly imported set.
  // Only the key's description is captured by reference.
  const auto encodeTo = [&](const KeyTesting::TestKey& key) {
    return [this, &key](const std::string& input) {
      return OptionLists{InBuffer(input), EncryptTo(ImportFile(key))};
    };
  };
  // The signed data goes inside the DetachedSig option and the signature is the main input, so the
  // row's damaged or empty input is the signature.
  const auto verifyWith = [&](KeySetRef keys) {
    return [this, keys, &data](const std::string& input) {
      return OptionLists{DetachedSig({InBuffer(data)}), InBuffer(input), KeysOf(keys)};
    };
  };
  // Ignores the row's buffer and reads from disk. The path is captured by copy because callers
  // pass temporary strings.
  const auto fromFile = [&](const std::string& path, KeySetRef keys) {
    return [this, path, keys](const std::string&) {
      return OptionLists{InFile(path), KeysOf(keys), Passphrase()};
    };
  };
  const std::vector<Case> cases = {
      {"wrong passphrase for the decrypting key", Call::Decode, toAlice, decodeWith(alice, "wrong"),
       Codes::kPGPError_BadPassphrase},
      {"wrong passphrase, decrypted in bulk", Call::Decode, toRita, decodeWith(rita, "wrong"),
       Codes::kPGPError_BadPassphrase},
      {"wrong passphrase for the signing key", Call::Encode, data,
       [&](const std::string& input) { return OptionLists{InBuffer(input), SignWith(FirstKey(alice), "wrong")}; },
       Codes::kPGPError_BadPassphrase},
      {"message for another key", Call::Decode, toRita, decodeWith(carol), Codes::kPGPError_SecretKeyNotFound,
       Peer::CarolOnly},
      {"no key given at all", Call::Decode, toCarol,
       [&](const std::string& input) { return OptionLists{InBuffer(input), Passphrase()}; },
       Codes::kPGPError_SecretKeyNotFound},
      {"random bytes", Call::Decode, RandomData(3000), decodeWith(alice), Codes::kPGPError_CorruptData,
       Peer::AllKeys},
      {"text that is no message", Call::Decode, "this is not a message\n", decodeWith(alice),
       Codes::kPGPError_CorruptData, Peer::AllKeys},
      {"cut in half", Call::Decode, toAlice.substr(0, toAlice.size() / 2), decodeWith(alice),
       Codes::kPGPError_CorruptData, Peer::AllKeys},
      {"cut in half, decrypted in bulk", Call::Decode, toRita.substr(0, toRita.size() / 2), decodeWith(rita),
       Codes::kPGPError_CorruptData, Peer::AllKeys},
      {"last byte missing", Call::Decode, toCarol.substr(0, toCarol.size() - 1), decodeWith(carol),
       Codes::kPGPError_CorruptData, Peer::AllKeys},
      {"armored, cut in half", Call::Decode, toCarolArmored.substr(0, toCarolArmored.size() / 2), decodeWith(carol),
       Codes::kPGPError_CorruptData, Peer::AllKeys},
      {"armored, a letter changed", Call::Decode, Flipped(toCarolArmored, toCarolArmored.size() / 2),
       decodeWith(carol), Codes::kPGPError_CorruptData, Peer::AllKeys},
      {"a byte after the message", Call::Decode, toCarol + "x", decodeWith(carol), Codes::kPGPError_CorruptData,
       Peer::AllKeys},
      {"changed in the data, decrypted in bulk", Call::Decode, Flipped(toRita, toRita.size() / 2), decodeWith(rita),
       Codes::kPGPError_IntegrityCheckFailed, Peer::AllKeys},
      {"changed in a long message, decrypted in bulk", Call::Decode, Flipped(longToRita, longToRita.size() - 1000),
       decodeWith(rita), Codes::kPGPError_IntegrityCheckFailed, Peer::AllKeys},
      {"changed in the detection code, decrypted in bulk", Call::Decode, Flipped(toRita, toRita.size() - 5),
       decodeWith(rita), Codes::kPGPError_IntegrityCheckFailed, Peer::AllKeys},
      {"changed in the data, decrypted by RNP", Call::Decode, Flipped(toCarol, toCarol.size() / 2),
       decodeWith(carol), Codes::kPGPError_IntegrityCheckFailed, Peer::AllKeys},
      {"changed in compressed data, decrypted by RNP", Call::Decode,
       Flipped(toCarolCompressed, toCarolCompressed.size() / 2), decodeWith(carol),
       Codes::kPGPError_IntegrityCheckFailed, Peer::AllKeys},
      {"changed in the detection code, decrypted by RNP", Call::Decode, Flipped(toCarol, toCarol.size() - 5),
       decodeWith(carol), Codes::kPGPError_IntegrityCheckFailed, Peer::AllKeys},
      {"junk signature", Call::Verify, RandomData(200), verifyWith(carol), Codes::kPGPError_CorruptData},
      {"recipient that cannot encrypt", Call::Encode, data, encodeTo(KeyTesting::kUnprotected),
       Codes::kPGPError_KeyCannotEncrypt},
      {"expired recipient", Call::Encode, data, encodeTo(KeyTesting::kExpired), Codes::kPGPError_KeyExpired},
      {"revoked recipient", Call::Encode, data, encodeTo(KeyTesting::kRevoked), Codes::kPGPError_KeyRevoked},
      {"signer without its secret key", Call::Encode, data,
       [&](const std::string& input) {
         // This key file has no secret half, so signing fails on the lookup, before a passphrase
         // could matter.
         return OptionLists{InBuffer(input), SignWith(FirstKey(ImportFile(KeyTesting::kRsa)))};
       },
       Codes::kPGPError_SecretKeyNotFound},
      {"input file missing, encode", Call::Encode, "",
       [&](const std::string&) { return OptionLists{InFile(missing), EncryptTo(carol)}; },
       Codes::kPGPError_FileOpenFailed},
      {"input file missing, decode", Call::Decode, "", fromFile(missing, carol), Codes::kPGPError_FileOpenFailed},
      {"input is a folder", Call::Decode, "", fromFile(folder_.Path(""), carol), Codes::kPGPError_FileOpenFailed},
      {"empty buffer to decode", Call::Decode, "", decodeWith(carol), Codes::kPGPError_EmptyInput},
      {"empty file to decode", Call::Decode, "", fromFile(folder_.Path("empty"), carol),
       Codes::kPGPError_EmptyInput},
      {"empty signature", Call::Verify, "", verifyWith(carol), Codes::kPGPError_EmptyInput},
      {"not a key text", Call::Import, "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nnot a key\n-----END PGP PUBLIC KEY BLOCK-----\n",
       nullptr, Codes::kPGPError_NotKeyData, Peer::CarolOnly},
      {"junk bytes as a key", Call::Import, RandomData(500), nullptr, Codes::kPGPError_NotKeyData, Peer::CarolOnly},
      {"a message as a key", Call::Import, toCarol, nullptr, Codes::kPGPError_NotKeyData},
      {"empty key text", Call::Import, "", nullptr, Codes::kPGPError_EmptyInput},
      {"cancelled encode", Call::Encode, data,
       [&](const std::string& input) {
         // The handler refuses the first event it receives, so the abort does not depend on how
         // far the encode would have run.
         return OptionLists{InBuffer(input), EncryptTo(carol), sdk().PGPOEventHandler(context(), &Cancel, nullptr)};
       },
       Codes::kPGPError_UserAbort},
      {"cancelled decode", Call::Decode, "",
       [&](const std::string&) {
         // Reads the valid message to Alice saved earlier, with the right key and passphrase, so
         // that the handler is the only cause of failure.
         return OptionLists{InFile(folder_.Path("message")), KeysOf(alice), Passphrase(),
                            sdk().PGPOEventHandler(context(), &Cancel, nullptr)};
       },
       Codes::kPGPError_UserAbort},
  };
  // Taken after the input files are written, so they belong to the expected listing and anything
  // new counts as left behind.
  const std::vector<std::string> before = folder_.Names();
  // Lives outside the loop so that rows share the two homes instead of importing the keys again
  // each time.
  GnupgPeers peers;
  for (const Case& test : cases) {
    // Import has neither option lists nor an output, so it runs once here and is turned away at
    // the top of the loop below.
    if (test.call == Call::Import) {
      SCOPED_TRACE(test.name);
      KeySetRef set = nullptr;
      EXPECT_EQ(TryImport(test.input, &set), test.expected);
      EXPECT_EQ(set, nullptr);
    }
    // First into an allocated block, then into a file.
    for (const bool toFile : {false, true}) {
      if (test.call == Call::Import) break;
      if (test.call == Call::Verify && toFile) continue;  // a check has no output
      SCOPED_TRACE(std::string(test.name) + (toFile ? ", to a file" : ", to a block"));
      // Reset for each run, so that a block from an earlier failure cannot spoil the next check.
      void* block = nullptr;
      std::uint32_t length = 0;
      // The lists refer to test.input, which stays in place in the table for the whole call.
      OptionLists lists = test.options(test.input);
      if (test.call != Call::Verify) {
        lists.push_back(toFile ? OutFile(folder_.Path("output"))
                               : sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length));
      }
      // A verify is a decode whose lists include a detached signature option, so both take this
      // branch.
      const SdkError result = test.call == Call::Encode ? Encode(lists) : Decode(lists);
      EXPECT_EQ(result, test.expected);
      EXPECT_EQ(block, nullptr);
      EXPECT_EQ(length, 0u);
      // Comparing the whole listing also catches a temporary file under another name, which a test
      // for "output" alone would miss.
      EXPECT_EQ(folder_.Names(), before) << "output left behind";
      // Reached only when the check above has already failed; the block is freed so that the
      // failing test does not leak it too.
      if (block != nullptr) {
        EXPECT_EQ(sdk().PGPFreeData(block), 0);
      }
    }
    // A missing gpg drops only this second opinion; our own codes have been checked by then.
    if (test.peer != Peer::None && TestGnupg::Available()) {
      SCOPED_TRACE(std::string(test.name) + ", gpg");
      EXPECT_TRUE(peers.Refuses(test.peer, test.input, test.call == Call::Import));
    }
  }
}

// Keys GnuPG makes that we must refuse as GnuPG does: an encryption subkey
// that has expired under a primary that has not (made expiring, or set to
// expire later by a newer binding), and a key made to encrypt only. Made
// with a faked time in the past, so that the subkeys have expired by now.
TEST_P(MessageFailure, GnupgKeysThatCannotServeAreRefusedAsGnupgRefusesThem) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
  TestGnupg::Home home("unusable");
  ASSERT_TRUE(home.Ready());
  // On 1 January 2020 an expiry of 2021-01-01 is still in the future, so gpg accepts it, and by
  // now it has passed.
  const std::string past = "--faked-system-time 20200101T000000 ";
  const auto gpg = [&](const std::string& arguments) {
    return TestGnupg::Run(home.WithPassphrase(KeyTesting::kPassphrase, arguments));
  };
  // Lists the fingerprints of a user's key, primary first and then subkeys. In gpg's colon format
  // the fingerprint is the tenth field, index 9, hence the size test before reading it.
  const auto fingerprints = [&](const std::string& uid) {
    std::vector<std::string> found;
    const auto list = TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys " + uid));
    for (const auto& record : TestGnupg::Records(list.output, "fpr")) {
      if (record.size() > 9) found.push_back(record[9]);
    }
    return found;
  };
  ASSERT_TRUE(gpg(past + "--quick-gen-key 'Sub Expiring <expiring@example.org>' ed25519 sign never")) << home.Log();
  const std::vector<std::string> expiring = fingerprints("expiring@example.org");
  // One fingerprint means a primary without subkeys, so the encryption subkey added next is the
  // only one there is.
  ASSERT_EQ(expiring.size(), 1u) << home.Log();
  ASSERT_TRUE(gpg(past + "--quick-add-key " + expiring[0] + " cv25519 encr 2021-01-01")) << home.Log();
  ASSERT_TRUE(gpg(past + "--quick-gen-key 'Sub Later <later@example.org>' ed25519 sign never")) << home.Log();
  std::vector<std::string> later = fingerprints("later@example.org");
  ASSERT_EQ(later.size(), 1u) << home.Log();
  ASSERT_TRUE(gpg(past + "--quick-add-key " + later[0] + " cv25519 encr never")) << home.Log();
  // Read again because the new subkey's fingerprint is needed: later[0] is now the primary and
  // later[1] the subkey.
  later = fingerprints("later@example.org");
  ASSERT_EQ(later.size(), 2u) << home.Log();
  // Naming later[1] changes the expiry of the subkey and leaves the primary alone. June 2020 makes
  // this binding newer than the January one, which said never, so a reader that took the older
  // binding would accept the key.
  ASSERT_TRUE(gpg("--faked-system-time 20200601T000000 --quick-set-expire " + later[0] + " 2021-01-01 " + later[1]))
      << home.Log();
  // Made at the real time with no expiry, so only its usage can be the reason for refusing it.
  ASSERT_TRUE(gpg("--quick-gen-key 'Encrypt Only <encrypt@example.org>' rsa2048 encr never")) << home.Log();
  WriteFile(home.File("data"), "data");

  struct Case {
    const char* uid;
    bool encrypt;  // else sign
    SdkError expected;
    bool subKeyExpired;  // the key has one subkey, which has expired
  };
  const Case cases[] = {
      {"expiring@example.org", true, Codes::kPGPError_KeyExpired, true},
      {"later@example.org", true, Codes::kPGPError_KeyExpired, true},
      {"encrypt@example.org", false, Codes::kPGPError_KeyCannotSign, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.uid);
    // Trusting every key rules out gpg's trust check as the reason for its refusal.
    const std::string command = test.encrypt ? "--trust-model always --recipient " + std::string(test.uid) + " --encrypt "
                                             : "--local-user " + std::string(test.uid) + " --sign ";
    EXPECT_FALSE(gpg("--yes --output " + home.QuotedFile("out") + " " + command + home.QuotedFile("data")))
        << "gpg took the key";
    // The signing row exports the secret key as well, since otherwise the failure would be a
    // missing secret key and not one that cannot sign.
    const auto exported = TestGnupg::ReadFrom(home.WithPassphrase(
        KeyTesting::kPassphrase, std::string(test.encrypt ? "--export " : "--export-secret-keys ") + test.uid));
    ASSERT_FALSE(exported.output.empty()) << home.Log();
    const KeySetRef set = Import(exported.output);
    const KeyObjRef key = FirstKey(set);
    // Starts at 1 so that a call which returned success without writing the flag would fail the
    // next check.
    SdkAbi::PGPBool flag = 1;
    EXPECT_EQ(KeyBoolean(key, KeyTesting::kIsExpired, &flag), 0);
    EXPECT_EQ(flag, 0) << "the primary key is valid";
    if (test.subKeyExpired) {
      // The flag is 0 from the check on the primary, so it must really be set here. Together they
      // show that the encode's expiry code is due to the subkey.
      EXPECT_EQ(SubKeyBoolean(FirstSubKey(set, key), KeyTesting::kSubKeyExpired, &flag), 0);
      EXPECT_EQ(flag, 1) << "the encryption subkey has expired";
    }
    void* block = nullptr;
    std::uint32_t length = 0;
    const OptionListRef output = sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length);
    // The passphrase for the signing key is right, so the refusal cannot be put down to it.
    const SdkError result = test.encrypt ? Encode({InBuffer("data"), output, EncryptTo(set)})
                                         : Encode({InBuffer("data"), output, SignWith(key, KeyTesting::kPassphrase)});
    EXPECT_EQ(result, test.expected);
    EXPECT_EQ(block, nullptr);
  }
}

// An output file in a folder that is missing: nothing is made, not the folder either.
TEST_P(MessageFailure, OutputFolderMissingIsAWriteFailure) {
  const KeySetRef carol = Ed25519();
  // Only the path is built; the folder itself is never created by the test.
  const std::string folder = folder_.Path("missing");
  EXPECT_EQ(Encode({InBuffer("data"), OutFile(folder + "/out.pgp"), EncryptTo(carol)}),
            Codes::kPGPError_FileWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(folder));
  // Encoded into memory first, so the decode below has a good message, key and passphrase and can
  // fail only on its output.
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
  // A message names the encryption subkey and not the primary key, so the expected ID is taken
  // from the subkey. Eight bytes give 16 hex digits.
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
    // A new log for each row, so the count of events below belongs to one call.
    RecipientsLog log;
    void* block = nullptr;
    std::uint32_t length = 0;
    // Carol's key is given but is not among the recipients. The handler returns 0, so the code is
    // that of the missing key and not of an abort.
    EXPECT_EQ(Decode({InBuffer(test.message), sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length),
                      KeysOf(carol), Passphrase(), sdk().PGPOEventHandler(context(), &RecordRecipients, &log)}),
              Codes::kPGPError_SecretKeyNotFound);
    EXPECT_EQ(block, nullptr);
    // One event covers the whole message: with two recipients there is still a single entry, and
    // its count is 2.
    ASSERT_EQ(log.events.size(), 1u);
    const SdkAbi::EventRecipientsData& event = log.events[0];
    // Fatal, because the loops below use the count as their bound.
    ASSERT_EQ(event.count, test.keyIDs.size());
    std::vector<std::string> named;
    for (std::uint32_t at = 0; at < event.count; ++at) named.push_back(KeyTesting::Hex(event.keyIDs[at], 8));
    // Both lists are sorted, so the order of recipients in the message is left open.
    std::sort(named.begin(), named.end());
    std::vector<std::string> expected = test.keyIDs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
    // The event has a fixed number of slots. With one recipient, slots from index 1 on must be
    // zero, so no stale bytes are handed out.
    for (std::size_t at = event.count; at < SdkAbi::kRecipientsEventKeyIDs; ++at) {
      EXPECT_EQ(KeyTesting::Hex(event.keyIDs[at], 8), "0000000000000000") << at;
    }
  }
  // A message that opens tells no recipients.
  RecipientsLog log;
  // Rita is the recipient here, so the same handler and message that produced an event above must
  // now stay silent.
  const Decoded opened = DecodeBuffer(toOne, {KeysOf(rita), Passphrase(),
                                              sdk().PGPOEventHandler(context(), &RecordRecipients, &log)});
  EXPECT_EQ(opened.result, 0);
  EXPECT_TRUE(log.events.empty());
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageFailure);

}  // namespace
}  // namespace MessageTesting
