// Secret keys an operation uses are opened with the engine's own passphrase
// derivation; a wrong or missing passphrase, or a key without protection,
// leaves them to RNP. Either way a call gives what it gave through RNP alone.
#include "engine/core/Diagnostics.h"
#include "tests/messages/MessageTest.h"

namespace MessageTesting {
namespace {

using TarnwickEngine::kPGPError_BadPassphrase;

// Runs a table of detached signings and decodes over five imported key sets, and checks for each
// row the result code, the output and how far the engine's unlock counter moved. The counter keeps
// running from row to row, so each row takes the difference around the one call it is about. Good
// signatures are then verified with the same set, and each decode gets a message freshly encrypted
// to its set.
class MessageUnlock : public MessageTest {};

TEST_P(MessageUnlock, OperationsOpenTheKeyTheyUseAndGiveTheSameResults) {
  const KeySetRef dsaElGamal = DsaElGamal();  // AES-128, SHA-1, as GnuPG exports
  const KeySetRef ed25519 = Ed25519();
  const KeySetRef made = Cast5Key();          // as the engine makes keys
  const KeySetRef rsa = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef open = ImportFile(KeyTesting::kUnprotected);
  enum class Call { DecodeBinary, DecodeArmored, Sign };
  struct Case {
    const char* name;
    KeySetRef keys;
    Call call;
    const char* passphrase;  // null: none given
    SdkError expected;
    // Tells the road apart from the outcome: "unprotected signs" succeeds with 0, as there is
    // nothing to unlock, and a wrong passphrase also expects 0, so only an unlock that works
    // counts.
    std::size_t opened;  // by the engine's derivation
  };
  const char* right = KeyTesting::kPassphrase;
  const std::vector<Case> cases = {
      {"ElGamal, binary", dsaElGamal, Call::DecodeBinary, right, 0, 1},
      {"ElGamal, armored", dsaElGamal, Call::DecodeArmored, right, 0, 1},
      {"ElGamal, wrong passphrase", dsaElGamal, Call::DecodeBinary, "wrong", kPGPError_BadPassphrase, 0},
      {"ElGamal, armored, wrong passphrase", dsaElGamal, Call::DecodeArmored, "wrong", kPGPError_BadPassphrase, 0},
      {"ElGamal, no passphrase", dsaElGamal, Call::DecodeArmored, nullptr, kPGPError_BadPassphrase, 0},
      {"ElGamal, empty passphrase", dsaElGamal, Call::DecodeBinary, "", kPGPError_BadPassphrase, 0},
      {"DSA signs", dsaElGamal, Call::Sign, right, 0, 1},
      {"DSA, wrong passphrase", dsaElGamal, Call::Sign, "wrong", kPGPError_BadPassphrase, 0},
      {"made here, binary", made, Call::DecodeBinary, right, 0, 1},
      {"made here, signs", made, Call::Sign, right, 0, 1},
      {"ECDH", ed25519, Call::DecodeBinary, right, 0, 1},
      {"ECDH, wrong passphrase", ed25519, Call::DecodeBinary, "wrong", kPGPError_BadPassphrase, 0},
      {"EdDSA signs", ed25519, Call::Sign, right, 0, 1},
      {"RSA, armored", rsa, Call::DecodeArmored, right, 0, 1},
      {"RSA signs", rsa, Call::Sign, right, 0, 1},
      {"unprotected signs", open, Call::Sign, "", 0, 0},
  };
  const std::string data = TextData(1024);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.call == Call::Sign) {
      const std::size_t before = TarnwickEngine::OwnUnlockCount();
      // SignWith takes a std::string, which must not be built from a null pointer, so null becomes
      // an empty passphrase here.
      const Encoded signature =
          EncodeBuffer(data, {DetachedSig(), SignWith(FirstKey(test.keys), test.passphrase ? test.passphrase : "")});
      // Compared before the signature is verified, so that only the signing is measured.
      EXPECT_EQ(TarnwickEngine::OwnUnlockCount() - before, test.opened);
      EXPECT_EQ(signature.result, test.expected);
      if (test.expected != 0) continue;
      const Decoded checked = VerifyBuffers(data, signature.data, {KeysOf(test.keys)});
      EXPECT_EQ(checked.result, 0);
      ASSERT_EQ(checked.events.size(), 1u);
      EXPECT_EQ(checked.events[0].verified, 1);
      continue;
    }
    // Encrypting is preparation and comes before the counter is read. If it fails, the assertion
    // ends the whole test, not just this row.
    OptionLists encode{EncryptTo(test.keys)};
    if (test.call == Call::DecodeArmored) encode.push_back(Armor());
    const Encoded message = EncodeBuffer(data, encode);
    ASSERT_EQ(message.result, 0);
    OptionLists decode{KeysOf(test.keys)};
    // With null the option is left out altogether, while "" passes an option holding an empty
    // passphrase; the table expects the same error for both.
    if (test.passphrase != nullptr) decode.push_back(Passphrase(test.passphrase));
    const std::size_t before = TarnwickEngine::OwnUnlockCount();
    const Decoded decoded = DecodeBuffer(message.data, decode);
    EXPECT_EQ(TarnwickEngine::OwnUnlockCount() - before, test.opened);
    EXPECT_EQ(decoded.result, test.expected);
    // A decode that fails must hand out no data at all, not even a part of the text.
    EXPECT_EQ(decoded.data, test.expected == 0 ? data : "");
  }
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageUnlock);

}  // namespace
}  // namespace MessageTesting
