// The passphrases and sizes a key pair is made with, on the real engine: a
// passphrase generation accepts opens the pair in every later call (decode,
// sign, user ID change) and a wrong one does not; one it cannot honour is
// refused at generation with a reason. Every size the window lets a user type
// makes a pair of the size reported, or is refused with a reason.
#include <gtest/gtest.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "component/ContextList.h"
#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "tests/support/LiveObjects.h"
#include "tests/support/RnpKeyNumbers.h"

namespace {

using TarnwickEngine::kMaxPassphraseBytes;

class KeyPairLimits : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tarnwick::ComponentStartup();
    Tarnwick::ContextList()->GetContext();  // made once per thread, kept until shut-down
  }
  static void TearDownTestSuite() { Tarnwick::ComponentShutdown(); }
  void SetUp() override {
    ASSERT_TRUE(Tarnwick::SdkLoaded());
    live_.Start();
  }
  void TearDown() override { live_.Check(); }

  // The pair, or the text of the exception the generation raised.
  struct Generated {
    bool made = false;
    std::string text;
    std::optional<std::string> raised;
  };
  static Generated Generate(const std::string& passphrase, std::uint32_t keySize, std::uint32_t subKeySize) {
    Generated result;
    result.text = "left over";
    try {
      result.made = Tarnwick::GenerateKeyPair(0, "321", passphrase, result.text, keySize, subKeySize);
    } catch (const Tarnwick::Exception& error) {
      result.raised = error.what();
    }
    return result;
  }

  TestSupport::LiveObjectCheck live_;
};

// ---------------------------------------------------------------------------
// Passphrases.

enum class Outcome { Opens, False, Refused };

struct PassphraseCase {
  const char* name;
  std::string passphrase;
  Outcome outcome;
  friend std::ostream& operator<<(std::ostream& out, const PassphraseCase& c) { return out << c.name; }
};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The same length, the last byte changed.
std::string Wrong(std::string passphrase) {
  passphrase.back() = static_cast<char>(passphrase.back() ^ 0x01);
  return passphrase;
}

class GeneratedPassphrases : public KeyPairLimits, public testing::WithParamInterface<PassphraseCase> {};

TEST_P(GeneratedPassphrases, OpenTheKeyInEveryCallOrAreRefusedAtGeneration) {
  const std::string& passphrase = GetParam().passphrase;
  const Generated pair = Generate(passphrase, 1024, 1024);
  switch (GetParam().outcome) {
    case Outcome::False:
      EXPECT_FALSE(pair.made);
      EXPECT_FALSE(pair.raised);
      EXPECT_EQ(pair.text, "");
      return;
    case Outcome::Refused:
      EXPECT_FALSE(pair.made);
      ASSERT_TRUE(pair.raised);
      EXPECT_NE(pair.raised->find("Passphrase too long"), std::string::npos) << *pair.raised;
      EXPECT_EQ(pair.text, "");
      return;
    case Outcome::Opens:
      break;
  }
  ASSERT_TRUE(pair.made) << pair.raised.value_or("false");
  const std::string& keyPair = pair.text;
  const std::string data = "opened with the passphrase it was made with";

  std::string message;
  ASSERT_TRUE(Tarnwick::EncodeData({keyPair}, data, false, message, false, {}, {}, true, false));
  std::string decoded;
  Tarnwick::TSigners signers;
  EXPECT_TRUE(Tarnwick::DecodeData({keyPair}, passphrase, message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, data);
  decoded.clear();
  EXPECT_FALSE(Tarnwick::DecodeData({keyPair}, Wrong(passphrase), message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, "");

  std::string signature;
  ASSERT_TRUE(Tarnwick::SignDetached(keyPair, passphrase, data, false, signature, false, true));
  EXPECT_TRUE(Tarnwick::VerifyDetached({keyPair}, data, false, signature, false, signers));
  std::string refused;
  EXPECT_FALSE(Tarnwick::SignDetached(keyPair, Wrong(passphrase), data, false, refused, false, true));

  std::string renamed = keyPair;
  EXPECT_THROW(Tarnwick::ChangeUserID(renamed, Wrong(passphrase), "renamed"), Tarnwick::Exception);
  EXPECT_EQ(renamed, keyPair);

  // The passphrase followed by a NUL and more is another passphrase: it opens
  // nothing, though a C string of it would read as the right one.
  const std::string extended = passphrase + std::string("\0cd", 3);
  decoded.clear();
  EXPECT_FALSE(Tarnwick::DecodeData({keyPair}, extended, message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, "");
  EXPECT_FALSE(Tarnwick::SignDetached(keyPair, extended, data, false, refused, false, true));
  EXPECT_FALSE(Tarnwick::ChangeUserID(renamed, extended, "renamed"));
  EXPECT_FALSE(Tarnwick::ChangeUserID(renamed, passphrase, std::string("re\0named", 8)));  // would be "re"
  EXPECT_EQ(renamed, keyPair);
  ASSERT_TRUE(Tarnwick::ChangeUserID(renamed, passphrase, "renamed"));
  Tarnwick::TPGPKeyInfoRec info;
  ASSERT_TRUE(Tarnwick::GetKeyInfo(renamed, info));
  EXPECT_EQ(info.UserID, "renamed");
  // The renamed pair keeps its protection.
  decoded.clear();
  EXPECT_TRUE(Tarnwick::DecodeData({renamed}, passphrase, message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, data);
}

const std::string kUmlaut = "\xc3\xa4";  // one character, two bytes

INSTANTIATE_TEST_SUITE_P(
    Lengths, GeneratedPassphrases,
    testing::Values(PassphraseCase{"OneByte", "x", Outcome::Opens},
                    PassphraseCase{"Bytes254", std::string(254, 'a'), Outcome::Opens},
                    PassphraseCase{"Longest", std::string(kMaxPassphraseBytes, 'b'), Outcome::Opens},
                    PassphraseCase{"OneOverTheLongest", std::string(kMaxPassphraseBytes + 1, 'c'), Outcome::Refused},
                    PassphraseCase{"Bytes255", std::string(255, 'd'), Outcome::Refused},
                    PassphraseCase{"Bytes1000", std::string(1000, 'e'), Outcome::Refused},
                    PassphraseCase{"WithNul", std::string("ab\0cd", 5), Outcome::False},
                    PassphraseCase{"Utf8", "Gr\xc3\xbc\xc3\x9f" "e \xe9\x8d\xb5 \xf0\x9f\x94\x91", Outcome::Opens},
                    PassphraseCase{"Utf8Longest", Repeat(kUmlaut, kMaxPassphraseBytes / 2), Outcome::Opens},
                    PassphraseCase{"Utf8OverTheLongestInBytes", Repeat(kUmlaut, kMaxPassphraseBytes / 2 + 1),
                                   Outcome::Refused}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sizes.

struct RnpFfi {
  rnp_ffi_t ffi = nullptr;
  RnpFfi() { rnp_ffi_create(&ffi, "GPG", "GPG"); }
  ~RnpFfi() { rnp_ffi_destroy(ffi); }
  RnpFfi(const RnpFfi&) = delete;
  RnpFfi& operator=(const RnpFfi&) = delete;
};

// The bits of a key's group or modulus: of p for DSA and ElGamal (RNP gives
// an ElGamal key the size of its public value, now and then a few bits short).
std::uint32_t GroupBits(rnp_key_handle_t key) { return TestRnp::PublicNumberBits(key, "p"); }

// The sizes of the pair's master key and subkey as a reader finds them.
std::pair<std::uint32_t, std::uint32_t> SizesOf(const std::string& keyPair) {
  const RnpFfi store;
  rnp_input_t input = nullptr;
  if (rnp_input_from_memory(&input, reinterpret_cast<const std::uint8_t*>(keyPair.data()), keyPair.size(), false) !=
      RNP_SUCCESS) {
    return {};
  }
  const rnp_result_t imported =
      rnp_import_keys(store.ffi, input, RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS, nullptr);
  rnp_input_destroy(input);
  rnp_identifier_iterator_t keys = nullptr;
  const char* fingerprint = nullptr;
  if (imported != RNP_SUCCESS || rnp_identifier_iterator_create(store.ffi, &keys, "fingerprint") != RNP_SUCCESS) {
    return {};
  }
  std::pair<std::uint32_t, std::uint32_t> sizes;
  if (rnp_identifier_iterator_next(keys, &fingerprint) == RNP_SUCCESS && fingerprint != nullptr) {
    rnp_key_handle_t master = nullptr;
    if (rnp_locate_key(store.ffi, "fingerprint", fingerprint, &master) == RNP_SUCCESS && master != nullptr) {
      sizes.first = GroupBits(master);
      rnp_key_handle_t sub = nullptr;
      if (rnp_key_get_subkey_at(master, 0, &sub) == RNP_SUCCESS) sizes.second = GroupBits(sub);
      rnp_key_handle_destroy(sub);
    }
    rnp_key_handle_destroy(master);
  }
  rnp_identifier_iterator_destroy(keys);
  return sizes;
}

struct SizeCase {
  std::uint32_t keySize, subKeySize;
  std::uint32_t keyBits, subKeyBits;  // as made; 0: refused
  friend std::ostream& operator<<(std::ostream& out, const SizeCase& c) {
    return out << c.keySize << "/" << c.subKeySize;
  }
};

class GeneratedSizes : public KeyPairLimits, public testing::WithParamInterface<SizeCase> {};

TEST_P(GeneratedSizes, MakeThePairAtTheSizeReportedOrAreRefusedWithAReason) {
  const Generated pair = Generate("479", GetParam().keySize, GetParam().subKeySize);
  if (GetParam().subKeyBits == 0) {
    EXPECT_FALSE(pair.made);
    ASSERT_TRUE(pair.raised);
    EXPECT_EQ(*pair.raised, "Key size not supported for this algorithm");
    EXPECT_EQ(pair.text, "");
    return;
  }
  ASSERT_TRUE(pair.made) << pair.raised.value_or("false");
  EXPECT_EQ(SizesOf(pair.text), std::pair(GetParam().keyBits, GetParam().subKeyBits));
}

constexpr std::uint32_t kLargestTyped = std::numeric_limits<std::int32_t>::max();  // the window's integers

// Subkeys are rounded up to the next canned group; the master key is always
// DSA-1024, the sizes the component passes being at most 1024 and the
// engine raising smaller ones.
INSTANTIATE_TEST_SUITE_P(
    Sizes, GeneratedSizes,
    testing::Values(SizeCase{1024, 1024, 1024, 1024}, SizeCase{1024, 1025, 1024, 1536},
                    SizeCase{1024, 2047, 1024, 2048}, SizeCase{1024, 2048, 1024, 2048},
                    SizeCase{1024, 3000, 1024, 3072}, SizeCase{1024, 4096, 1024, 4096},
                    SizeCase{1024, 5000, 1024, 6144}, SizeCase{1024, 8192, 1024, 8192},
                    SizeCase{0, 0, 1024, 1024}, SizeCase{512, 512, 1024, 1024},
                    SizeCase{kLargestTyped, 2048, 1024, 2048}, SizeCase{1024, 8193, 0, 0},
                    SizeCase{1024, kLargestTyped, 0, 0}, SizeCase{1024, 0xFFFFFFFF, 0, 0}),
    [](const auto& info) {
      return "Key" + std::to_string(info.param.keySize) + "Sub" + std::to_string(info.param.subKeySize);
    });

}  // namespace
