// Messages to ECDH keys of every curve GnuPG and RNP make, made at test time
// (and the engine's own Curve25519 pair): GnuPG reads what both our encodes
// write, both our decodes read what GnuPG writes, and the bulk roads take
// them. Damaged session-key packets fail alike on both roads, as GnuPG fails
// them, with nothing written. Skipped where gpg is missing.
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_TEST_LSAN 1
#endif
#endif
#if defined(TARNWICK_TEST_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

#include <optional>
#include <string>
#include <vector>

#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"

namespace MessageTesting {
namespace {

using KeyTesting::kPassphrase;
using TarnwickEngine::BulkDecryptionCount;
using TarnwickEngine::BulkEncryptionCount;

enum class Maker { Gnupg, Rnp, Engine };

struct KeyKind {
  const char* name;
  Maker maker;
  const char* curve;  // gpg's algorithm name, or RNP's curve name
};

const KeyKind kKinds[] = {
    {"GnuPG's cv25519 (future-default)", Maker::Gnupg, "future-default"},
    {"GnuPG's NIST P-256", Maker::Gnupg, "nistp256"},
    {"GnuPG's NIST P-384", Maker::Gnupg, "nistp384"},
    {"GnuPG's NIST P-521", Maker::Gnupg, "nistp521"},
    {"GnuPG's brainpoolP256r1", Maker::Gnupg, "brainpoolP256r1"},
    {"GnuPG's brainpoolP384r1", Maker::Gnupg, "brainpoolP384r1"},
    {"GnuPG's brainpoolP512r1", Maker::Gnupg, "brainpoolP512r1"},
    {"GnuPG's secp256k1", Maker::Gnupg, "secp256k1"},
    {"RNP's Curve25519", Maker::Rnp, "Curve25519"},
    {"RNP's NIST P-521", Maker::Rnp, "NIST P-521"},
    {"RNP's brainpoolP384r1", Maker::Rnp, "brainpoolP384r1"},
    {"RNP's secp256k1", Maker::Rnp, "secp256k1"},
    {"the engine's Curve25519", Maker::Engine, nullptr},
};

struct MadeKey {
  std::string name;
  bool x25519 = false;
  std::string fingerprint;  // of the primary key
  KeySetRef set = nullptr;
};

// RNP 0.16 does not release its key agreement when the agreement fails (a
// point off the curve, or of another curve's size): its compute_kek skips
// botan_pk_op_key_agreement_destroy. What a decode allocates while one of
// these lives is not counted as leaked under LeakSanitizer.
class RnpAgreementLeaksForgiven {
 public:
  explicit RnpAgreementLeaksForgiven(bool forgive) : forgive_(forgive) {
#if defined(TARNWICK_TEST_LSAN)
    if (forgive_) __lsan_disable();
#endif
  }
  ~RnpAgreementLeaksForgiven() {
#if defined(TARNWICK_TEST_LSAN)
    if (forgive_) __lsan_enable();
#endif
  }
  RnpAgreementLeaksForgiven(const RnpAgreementLeaksForgiven&) = delete;
  RnpAgreementLeaksForgiven& operator=(const RnpAgreementLeaksForgiven&) = delete;

 private:
  [[maybe_unused]] bool forgive_;
};

// A header of the new format (0xC0 | tag) for a body shorter than 8384 octets.
std::string PacketHeader(int tag, std::size_t length) {
  std::string header(1, static_cast<char>(0xC0 | tag));
  if (length < 192) return header + static_cast<char>(length);
  return header + static_cast<char>(((length - 192) >> 8) + 192) + static_cast<char>((length - 192) & 0xFF);
}

// The message's first session-key packet: its span, and its body's fields.
struct SessionKeyPacket {
  PacketSpan span;
  std::size_t point = 0;    // offset of the point in the body
  std::size_t wrapped = 0;  // offset of the wrapped key's length octet
};

std::optional<SessionKeyPacket> FindSessionKeyPacket(const std::string& message) {
  for (const PacketSpan& packet : OuterPackets(message)) {
    if (packet.tag != 1) continue;
    // Version, key ID, algorithm, then the point's bit count.
    const std::size_t bits = (static_cast<unsigned char>(message[packet.body + 10]) << 8) |
                             static_cast<unsigned char>(message[packet.body + 11]);
    SessionKeyPacket found{packet, 12, 12 + (bits + 7) / 8};
    if (message[packet.body + 9] != 18 || packet.body + found.wrapped >= packet.end) return std::nullopt;
    return found;
  }
  return std::nullopt;
}

std::string BodyOf(const std::string& message, const SessionKeyPacket& packet) {
  return message.substr(packet.span.body, packet.span.end - packet.span.body);
}

std::string Flipped(std::string message, std::size_t at) {
  message[at] = static_cast<char>(message[at] ^ 0x01);
  return message;
}

// The message with the session-key packet's body replaced.
std::string WithSessionKeyBody(const std::string& message, const SessionKeyPacket& packet, const std::string& body) {
  return message.substr(0, packet.span.start) + PacketHeader(1, body.size()) + body +
         message.substr(packet.span.end);
}

class MessageEcdh : public TestGnupg::HomeSuite<MessageTest> {
 protected:
  MessageEcdh() : HomeSuite("ecdh") {}
  void FillHome() override {
    // The agent protects what it makes and imports at a small count, not at
    // one it first measures for a tenth of a second.
    WriteFile(home_.File("gpg-agent.conf"), "s2k-count 65536\n");
    for (const KeyKind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      std::string text;
      switch (kind.maker) {
        case Maker::Gnupg: text = GnupgKey(kind.curve); break;
        case Maker::Rnp: text = RnpKey(kind.curve); break;
        case Maker::Engine: text = EngineKey(); break;
      }
      ASSERT_FALSE(text.empty());
      if (kind.maker != Maker::Gnupg) {
        ASSERT_EQ(TestGnupg::WriteTo(home_.WithPassphrase(kPassphrase, "--import"), text), 0) << home_.Log();
      }
      const bool x25519 = kind.maker == Maker::Engine || std::string(kind.curve) == "future-default" ||
                          std::string(kind.curve) == "Curve25519";
      MadeKey key{kind.name, x25519, "", Import(text)};
      ASSERT_NE(key.set, nullptr);
      key.fingerprint = FingerprintHex(FirstKey(key.set));
      keys_.push_back(key);
    }
  }

  // gpg with the passphrase, trusting every key, status lines on stdout.
  TestGnupg::CommandResult Gpg(const std::string& arguments) {
    return TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--trust-model always --status-fd 1 " + arguments));
  }

  std::string GnupgKey(const std::string& algorithm) {
    const std::string userId = "'" + algorithm + " <" + algorithm + "@example.org>'";
    const bool pair = algorithm == "future-default";
    if (Gpg("--quick-gen-key " + userId + " " + algorithm + (pair ? " default" : " sign") + " never").exitCode != 0) {
      return "";
    }
    const auto fpr = TestGnupg::Records(Gpg("--with-colons --list-keys " + userId).output, "fpr");
    if (fpr.empty() || fpr[0].size() < 10) return "";
    if (!pair && Gpg("--quick-add-key " + fpr[0][9] + " " + algorithm + " encr never").exitCode != 0) return "";
    return TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--armor --export-secret-keys " + fpr[0][9])).output;
  }

  // A pair of RNP's own generation, protected with the passphrase.
  static std::string RnpKey(const std::string& curve) {
    rnp_ffi_t ffi = nullptr;
    if (rnp_ffi_create(&ffi, "GPG", "GPG") != RNP_SUCCESS) return "";
    const std::string primaryType = curve == "Curve25519" ? R"("type": "EDDSA")" : R"("type": "ECDSA", "curve": ")" + curve + "\"";
    const std::string json = "{\"primary\": {" + primaryType + R"(, "userid": "RNP )" + curve +
                             R"("}, "sub": {"type": "ECDH", "curve": ")" + curve + "\"}}";
    std::string text;
    char* results = nullptr;
    rnp_key_handle_t primary = nullptr;
    rnp_key_handle_t sub = nullptr;
    rnp_output_t output = nullptr;
    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (rnp_generate_key_json(ffi, json.c_str(), &results) == RNP_SUCCESS &&
        rnp_locate_key(ffi, "userid", ("RNP " + curve).c_str(), &primary) == RNP_SUCCESS && primary != nullptr &&
        rnp_key_get_subkey_at(primary, 0, &sub) == RNP_SUCCESS &&
        rnp_key_protect(primary, kPassphrase, nullptr, nullptr, nullptr, 0) == RNP_SUCCESS &&
        rnp_key_protect(sub, kPassphrase, nullptr, nullptr, nullptr, 0) == RNP_SUCCESS &&
        rnp_output_to_memory(&output, 0) == RNP_SUCCESS &&
        rnp_key_export(primary, output, RNP_KEY_EXPORT_ARMORED | RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS) ==
            RNP_SUCCESS &&
        rnp_output_memory_get_buf(output, &bytes, &length, false) == RNP_SUCCESS) {
      text.assign(reinterpret_cast<const char*>(bytes), length);
    }
    rnp_output_destroy(output);
    rnp_key_handle_destroy(sub);
    rnp_key_handle_destroy(primary);
    rnp_buffer_destroy(results);
    rnp_ffi_destroy(ffi);
    return text;
  }

  // An Ed25519 key with a Curve25519 subkey of the engine's generation.
  std::string EngineKey() {
    const auto c = context();
    KeySetRef set = nullptr;
    EXPECT_EQ(sdk().PGPNewKeySet(c, &set), 0);
    AtEnd([this, set] { EXPECT_EQ(sdk().PGPFreeKeySet(set), 0); });
    const std::string name = "Engine Curve <engine@example.org>";
    const std::string passphrase = kPassphrase;
    const auto phrase = [&] {
      return sdk().PGPOPassphraseBuffer(c, passphrase.data(), static_cast<std::uint32_t>(passphrase.size()));
    };
    KeyObjRef key = nullptr;
    EXPECT_EQ(sdk().PGPGenerateKey(c, &key,
                                   Build({sdk().PGPOKeyGenName(c, name.data(), static_cast<std::uint32_t>(name.size())),
                                          sdk().PGPOKeyGenParams(c, SdkAbi::kAlgorithmEdDSA, 0),
                                          sdk().PGPOExpiration(c, 0), phrase(), sdk().PGPOKeySetRef(c, set)}),
                                   sdk().PGPOLastOption(c)),
              0);
    KeyObjRef subKey = nullptr;
    EXPECT_EQ(sdk().PGPGenerateSubKey(c, &subKey,
                                      Build({sdk().PGPOKeyGenMasterKey(c, key),
                                             sdk().PGPOKeyGenParams(c, SdkAbi::kAlgorithmECDH, 0),
                                             sdk().PGPOExpiration(c, 0), phrase()}),
                                      sdk().PGPOLastOption(c)),
              0);
    return Export(set, {true, true, nullptr});
  }

  // Another Curve25519 key: RNP tries it on any message without an agreement
  // that fails.
  const MadeKey& OtherX25519(const MadeKey& key) const {
    for (const MadeKey& other : keys_) {
      if (other.x25519 && &other != &key) return other;
    }
    return keys_.front();
  }

  // Our decode of the message with these keys, the bulk road on or off; the
  // road it took is checked against bulk.
  Decoded DecodeOnRoad(const std::string& message, const std::vector<KeySetRef>& keys, bool bulkRoad, bool bulk) {
    std::optional<RnpDecodesOnly> rnpOnly;
    if (!bulkRoad) rnpOnly.emplace();
    OptionLists options{Passphrase()};
    for (const KeySetRef set : keys) options.push_back(KeysOf(set));
    const std::size_t before = BulkDecryptionCount();
    Decoded decoded = DecodeBuffer(message, options);
    EXPECT_EQ(BulkDecryptionCount() - before, bulk ? 1u : 0u) << "the road taken";
    return decoded;
  }

  std::string GnupgEncrypts(const MadeKey& key, const std::string& data, const std::string& arguments = "") {
    WriteFile(home_.File("plain"), data);
    const auto made = Gpg("--yes --output " + home_.QuotedFile("message") + " --recipient " + key.fingerprint + " " +
                          arguments + " --encrypt " + home_.QuotedFile("plain"));
    EXPECT_EQ(made.exitCode, 0) << home_.Log();
    return ReadFile(home_.File("message"));
  }

  // GnuPG's decryption of the message: its data, or none when it fails.
  std::optional<std::string> GnupgDecrypts(const std::string& message) {
    WriteFile(home_.File("judged"), message);
    std::filesystem::remove(home_.File("decrypted"));
    const auto run =
        Gpg("--output " + home_.QuotedFile("decrypted") + " --decrypt " + home_.QuotedFile("judged"));
    if (run.exitCode != 0 || !TestGnupg::HasStatus(run.output, "DECRYPTION_OKAY")) return std::nullopt;
    return ReadFile(home_.File("decrypted"));
  }

  std::vector<MadeKey> keys_;
};

TEST_P(MessageEcdh, EveryCurveGoesBothWaysOnTheBulkRoads) {
  // Data that does not compress, so that our encode may take its bulk road.
  const std::string data = RandomData(40000);
  for (std::size_t at = 0; at < keys_.size(); ++at) {
    const MadeKey& key = keys_[at];
    const MadeKey& other = OtherX25519(key);
    SCOPED_TRACE(key.name);
    for (const bool bulkEncode : {true, false}) {
      SCOPED_TRACE(bulkEncode ? "our bulk encode" : "RNP's encode");
      std::optional<RnpEncodesOnly> rnpOnly;
      if (!bulkEncode) rnpOnly.emplace();
      const std::size_t before = BulkEncryptionCount();
      const Encoded message = EncodeBuffer(data, {EncryptTo(key.set)});
      ASSERT_EQ(message.result, 0);
      EXPECT_EQ(BulkEncryptionCount() - before, bulkEncode ? 1u : 0u) << "the encode's road";
      rnpOnly.reset();
      const std::optional<std::string> peer = GnupgDecrypts(message.data);
      ASSERT_TRUE(peer.has_value()) << home_.Log();
      EXPECT_TRUE(SameBytes(*peer, data));
      for (const bool bulkRoad : {true, false}) {
        SCOPED_TRACE(bulkRoad ? "our bulk decode" : "RNP's decode");
        const Decoded decoded = DecodeOnRoad(message.data, {key.set}, bulkRoad, bulkRoad);
        EXPECT_EQ(decoded.result, 0);
        EXPECT_TRUE(SameBytes(decoded.data, data));
      }
    }
    // GnuPG's own message, to the key it names and to a hidden recipient
    // (key ID zero) among two ECDH keys, the other tried first.
    for (const bool hidden : {false, true}) {
      SCOPED_TRACE(hidden ? "GnuPG's message, hidden recipient" : "GnuPG's message");
      const std::string message = GnupgEncrypts(key, data, hidden ? "--throw-keyids" : "");
      for (const bool bulkRoad : {true, false}) {
        SCOPED_TRACE(bulkRoad ? "our bulk decode" : "RNP's decode");
        const Decoded decoded = DecodeOnRoad(message, {other.set, key.set}, bulkRoad, bulkRoad);
        EXPECT_EQ(decoded.result, 0);
        EXPECT_TRUE(SameBytes(decoded.data, data));
      }
    }
  }
}

// A session-key packet changed in each of its parts, or read with the wrong
// key, fails on both roads with the same code, and GnuPG fails it too.
TEST_P(MessageEcdh, DamagedSessionKeysFailAlikeOnBothRoads) {
  const std::string data = TextData(5000);
  using Change = std::string (*)(const std::string& message, const SessionKeyPacket& packet, const std::string& other);
  struct Case {
    const char* name;
    Change change;
    bool point = false;     // the ephemeral point changed
    bool wrongKey = false;  // decoded with the other key only
  };
  const Case cases[] = {
      {"as made", [](const std::string& message, const SessionKeyPacket&, const std::string&) { return message; }},
      {"a bit of the ephemeral point changed",
       [](const std::string& message, const SessionKeyPacket& packet, const std::string&) {
         return Flipped(message, packet.span.body + (packet.point + packet.wrapped) / 2);
       },
       true},
      {"the point's form octet changed",
       [](const std::string& message, const SessionKeyPacket& packet, const std::string&) {
         return Flipped(message, packet.span.body + packet.point);
       },
       true},
      {"a bit of the wrapped key changed",
       [](const std::string& message, const SessionKeyPacket& packet, const std::string&) {
         return Flipped(message, packet.span.end - 1);
       }},
      {"the wrapped key's length one less",
       [](const std::string& message, const SessionKeyPacket& packet, const std::string&) {
         std::string changed = message;
         changed[packet.span.body + packet.wrapped] = static_cast<char>(changed[packet.span.body + packet.wrapped] - 1);
         return changed;
       }},
      {"the wrapped key cut by one block",
       [](const std::string& message, const SessionKeyPacket& packet, const std::string&) {
         std::string cut = BodyOf(message, packet);
         cut.resize(cut.size() - 8);
         cut[packet.wrapped] = static_cast<char>(cut[packet.wrapped] - 8);
         return WithSessionKeyBody(message, packet, cut);
       }},
      {"the ephemeral point cut short",
       [](const std::string& message, const SessionKeyPacket& packet, const std::string&) {
         // One octet of the point and its bit count less, the rest as it was.
         std::string cut = BodyOf(message, packet);
         cut.erase(packet.wrapped - 1, 1);
         const std::size_t bits = ((static_cast<unsigned char>(cut[10]) << 8) | static_cast<unsigned char>(cut[11])) - 8;
         cut[10] = static_cast<char>(bits >> 8);
         cut[11] = static_cast<char>(bits);
         return WithSessionKeyBody(message, packet, cut);
       },
       true},
      {"naming the key of another message",
       [](const std::string& message, const SessionKeyPacket& packet, const std::string& other) {
         std::string changed = message;
         changed.replace(packet.span.body + 1, 8, other);
         return changed;
       }},
      {"read with another key only",
       [](const std::string& message, const SessionKeyPacket&, const std::string&) { return message; }, false, true},
  };
  for (std::size_t at = 0; at < keys_.size(); ++at) {
    const MadeKey& key = keys_[at];
    const MadeKey& other = OtherX25519(key);
    SCOPED_TRACE(key.name);
    const std::string message = GnupgEncrypts(key, data);
    const std::optional<SessionKeyPacket> packet = FindSessionKeyPacket(message);
    ASSERT_TRUE(packet.has_value());
    const std::string toOther = GnupgEncrypts(other, data);
    const std::optional<SessionKeyPacket> otherPacket = FindSessionKeyPacket(toOther);
    ASSERT_TRUE(otherPacket.has_value());
    const std::string otherKeyId = toOther.substr(otherPacket->span.body + 1, 8);
    for (const Case& test : cases) {
      SCOPED_TRACE(test.name);
      const std::string changed = test.change(message, *packet, otherKeyId);
      const bool intact = changed == message && !test.wrongKey;
      if (!test.wrongKey) {
        const std::optional<std::string> peer = GnupgDecrypts(changed);
        EXPECT_EQ(peer.has_value(), intact) << "GnuPG's verdict";
      }
      const std::vector<KeySetRef> keys = test.wrongKey ? std::vector<KeySetRef>{other.set}
                                                        : std::vector<KeySetRef>{key.set, other.set};
      const RnpAgreementLeaksForgiven forgiven(test.point && !key.x25519);
      const Decoded bulk = DecodeOnRoad(changed, keys, true, intact);
      const Decoded rnp = DecodeOnRoad(changed, keys, false, false);
      EXPECT_EQ(bulk.result, rnp.result) << "both roads' code";
      EXPECT_EQ(bulk.result == 0, intact);
      EXPECT_TRUE(SameBytes(bulk.data, intact ? data : ""));
      EXPECT_TRUE(SameBytes(rnp.data, intact ? data : ""));
    }
  }
}

// What GnuPG reads does not depend on the generation.
INSTANTIATE_TEST_SUITE_P(SdkLibrary, MessageEcdh, ::testing::Values(Generation::KeySet), GenerationParamName);

}  // namespace
}  // namespace MessageTesting
