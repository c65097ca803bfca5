// Key texts a user pastes, damaged every way, through the component's key
// calls, its decode and its signing: each ends in false or the component's
// exception with the SDK's code, and says nothing on the standard error.
// Rows marked loud still reach RNP, which prints its own diagnostics there;
// the row names what it prints, and only the code is checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "tests/component/KeyPairSuite.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"
#include "tests/support/PacketWalk.h"
#include "tests/support/engine/StderrCapture.h"

namespace {

namespace Codes = TarnwickEngine;

constexpr const char* kPassphrase = ComponentTesting::kKeyPairPassphrase;

// The key with the octet five from the end of each secret-key and secret-subkey
// packet flipped: inside the encrypted secret, which only its passphrase opens.
std::string WithDamagedSecrets(const std::string& binary) {
  std::string damaged = binary;
  TestSupport::ForEachPacket(binary, [&damaged](int tag, std::size_t at, std::size_t length) {
    if (tag == 5 || tag == 7) damaged.at(at + length - 5) = static_cast<char>(damaged.at(at + length - 5) ^ 0x10);
  });
  return damaged;
}

// A call on the key text; its verdict is false or the component's exception.
struct Call {
  const char* name;
  std::function<bool(const std::string& key)> run;
};

// Every call that reads a key text: its key information, a user ID change,
// a decode of the message with it, an encoding to it, a signature by it.
std::vector<Call> Calls(const std::string& message) {
  return {
      {"key information",
       [](const std::string& key) {
         Tarnwick::TPGPKeyInfoRec info;
         return Tarnwick::GetKeyInfo(key, info);
       }},
      {"user ID change",
       [](const std::string& key) {
         std::string changed = key;
         return Tarnwick::ChangeUserID(changed, kPassphrase, "New <new@example.org>");
       }},
      {"decode",
       [message](const std::string& key) {
         std::string data;
         Tarnwick::TSigners signers;
         return Tarnwick::DecodeData({key}, kPassphrase, message, false, data, false, signers, false);
       }},
      {"encode to it",
       [](const std::string& key) {
         std::string output;
         return Tarnwick::EncodeData({key}, "data", false, output, false, {}, {}, true, false);
       }},
      {"sign",
       [](const std::string& key) {
         std::string signature;
         return Tarnwick::SignDetached(key, kPassphrase, "data", false, signature, false, true);
       }},
  };
}

struct Outcome {
  bool result = false;
  SdkAbi::SdkError code = 0;
  std::string printed;
};

Outcome Quietly(const Call& call, const std::string& key) {
  Outcome outcome;
  StderrCapture capture;
  try {
    outcome.result = call.run(key);
  } catch (const Tarnwick::Exception&) {
  }
  outcome.code = Tarnwick::LastErrorCode();
  outcome.printed = capture.Text();
  return outcome;
}

std::string Encoded(const std::string& key) {
  std::string message;
  EXPECT_TRUE(Tarnwick::EncodeData({key}, "a message", false, message, false, {}, {}, true, false));
  return message;
}

using KeyQuiet = ComponentTesting::KeyPairSuite;

class KeyQuietGnupg : public TestGnupg::HomeSuite<ComponentTesting::KeyPairSuite> {
 protected:
  KeyQuietGnupg() : HomeSuite("component-key-quiet") {}
};

TEST_F(KeyQuiet, TextsThatAreNoKeyFailEveryCallWithoutAWord) {
  const std::string& pair = KeyPair();
  const std::string message = Encoded(pair);
  std::string badCrc = pair;
  const std::size_t crcAt = badCrc.find("\n=") + 2;
  badCrc[crcAt] = badCrc[crcAt] == 'A' ? 'B' : 'A';
  std::string changedCharacter = pair;
  const std::size_t bodyAt = changedCharacter.find("\n\n") + 40;
  changedCharacter[bodyAt] = changedCharacter[bodyAt] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"only whitespace", " \n\t\r\n"},
      {"plain text", "my key is in the attachment"},
      {"an armor line and junk", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nnot a key\n-----END PGP PRIVATE KEY BLOCK-----\n"},
      {"cut in half", pair.substr(0, pair.size() / 2)},
      {"cut before its END line", pair.substr(0, pair.find("-----END"))},
      {"a CRC that does not match", badCrc},
      {"a character of the base64 changed", changedCharacter},
      {"binary junk", std::string("\x99\x01\x00\x04junk", 8)},
  };
  for (const Case& test : cases) {
    for (const Call& call : Calls(message)) {
      SCOPED_TRACE(std::string(test.name) + ", " + call.name);
      const Outcome outcome = Quietly(call, test.text);
      EXPECT_FALSE(outcome.result);
      EXPECT_EQ(outcome.code, Codes::kPGPError_NotKeyData);
      EXPECT_EQ(outcome.printed, "");
    }
  }
}

// A key GnuPG made, whose secrets are damaged inside their encryption: it
// reads as a key, and fails where its secret is opened.
TEST_F(KeyQuietGnupg, DamagedSecretsFailWhereTheyAreOpened) {
  ASSERT_TRUE(TestGnupg::Run(
      home_.WithPassphrase(kPassphrase, "--quick-gen-key 'Damaged <damaged@example.org>' ed25519 default never")))
      << home_.Log();
  const std::string fingerprint =
      TestGnupg::Records(TestGnupg::ReadFrom(home_.Gpg("--with-colons --list-keys")).output, "fpr").at(0).at(9);
  ASSERT_TRUE(TestGnupg::Run(home_.WithPassphrase(kPassphrase, "--quick-add-key " + fingerprint + " cv25519 encr never")))
      << home_.Log();
  const std::string secret =
      TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--export-secret-keys " + fingerprint)).output;
  ASSERT_FALSE(secret.empty());
  const std::string message = Encoded(secret);
  const std::string damaged = WithDamagedSecrets(secret);
  ASSERT_NE(damaged, secret);

  struct Expected {
    bool result;
    SdkAbi::SdkError code;
    const char* loud = nullptr;  // what RNP still prints
  };
  const std::vector<Call> calls = Calls(message);
  const Expected expected[] = {
      {true, 0},
      {false, Codes::kPGPError_BadPassphrase},
      {false, Codes::kPGPError_BadPassphrase, "failed to obtain decrypting key or password"},
      {true, 0},
      {false, Codes::kPGPError_BadPassphrase},
  };
  ASSERT_EQ(calls.size(), std::size(expected));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name);
    const Outcome outcome = Quietly(calls[i], damaged);
    EXPECT_EQ(outcome.result, expected[i].result);
    EXPECT_EQ(outcome.code, expected[i].code);
    if (expected[i].loud == nullptr) {
      EXPECT_EQ(outcome.printed, "");
    }
  }
}

}  // namespace
