// Keys from the fast builder as RNP sees them: imported from memory, valid,
// with the algorithms, sizes, times, usages and signatures asked for, and
// usable for signing and encryption.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RnpSupport.h"
#include "TestKeys.h"

namespace KeygenTest {
namespace {

// Collects the types from one of a signature's two areas, hashed or unhashed. Comparing the whole
// set catches missing and unexpected subpackets alike, but not repeats or a changed order.
std::set<int> Types(const std::vector<JsonSubpacket>& subpackets, bool hashed) {
  std::set<int> types;
  for (const auto& subpacket : subpackets) {
    if (subpacket.hashed == hashed) {
      types.insert(subpacket.type);
    }
  }
  return types;
}

// Returns the first subpacket of the type from either area, or null. The pointer leads into the
// caller's vector, so that vector must stay alive and unchanged while it is used.
const JsonSubpacket* Find(const std::vector<JsonSubpacket>& subpackets, int type) {
  for (const auto& subpacket : subpackets) {
    if (subpacket.type == type) {
      return &subpacket;
    }
  }
  return nullptr;
}

// RNP's JSON has lowercase hex where Hex gives uppercase. The cast matters because std::tolower is
// undefined for negative char values.
std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

TEST(RnpImport, PrimaryAloneIsAValidDsaKeyWithItsUserId) {
  const FastKeys::BuiltKey primary = MakePrimary();
  Ffi ffi = NewFfi();
  ASSERT_EQ(Import(ffi.get(), primary.packets), RNP_SUCCESS);

  // RNP computes the fingerprint from the packet it read, so finding the key shows that the
  // builder hashed the same octets.
  Key key = Locate(ffi.get(), Hex(primary.fingerprint));
  ASSERT_TRUE(key) << "no key with the fingerprint the builder reported";
  EXPECT_EQ(KeyString(key.get(), rnp_key_get_keyid), Hex(primary.keyId));
  EXPECT_TRUE(KeyBool(key.get(), rnp_key_is_valid));
  EXPECT_TRUE(KeyBool(key.get(), rnp_key_have_secret));
  // The builder writes the secret values without a passphrase, which is what lets the tests here
  // sign and decrypt without one.
  EXPECT_FALSE(KeyBool(key.get(), rnp_key_is_protected));
  EXPECT_EQ(KeyString(key.get(), rnp_key_get_alg), "DSA");
  EXPECT_EQ(KeyUint(key.get(), rnp_key_get_bits), 1024u);
  EXPECT_EQ(KeyUint(key.get(), rnp_key_get_creation), kCreated);
  // Zero means no expiry. KeyUint returns 0xFFFFFFFF when a call fails, so a failure cannot pass
  // for it.
  EXPECT_EQ(KeyUint(key.get(), rnp_key_get_expiration), 0u);
  EXPECT_TRUE(Allows(key.get(), "sign"));
  EXPECT_TRUE(Allows(key.get(), "certify"));
  EXPECT_FALSE(Allows(key.get(), "encrypt"));
  EXPECT_EQ(UserId(key.get(), 0), kUserId);
  EXPECT_TRUE(UserIdValid(key.get(), 0));
}

// The parameter is the size of the ElGamal group in bits.
class SubkeySizes : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SubkeySizes, PrimaryWithSubkeyImportsAsAValidPair) {
  const FastKeys::BuiltKey primary = MakePrimary();
  const FastKeys::BuiltKey subkey = MakeSubkey(primary, GetParam());
  Ffi ffi = NewFfi();
  // The primary's packets go first, since in an OpenPGP key a subkey follows the primary it is
  // bound to.
  ASSERT_EQ(Import(ffi.get(), Join({primary.packets, subkey.packets})), RNP_SUCCESS);

  Key key = Locate(ffi.get(), Hex(primary.fingerprint));
  Key sub = Locate(ffi.get(), Hex(subkey.fingerprint));
  ASSERT_TRUE(key);
  ASSERT_TRUE(sub) << "no subkey with the fingerprint the builder reported";
  EXPECT_TRUE(KeyBool(key.get(), rnp_key_is_valid));
  EXPECT_TRUE(UserIdValid(key.get(), 0));
  EXPECT_EQ(KeyUint(key.get(), rnp_key_get_bits), 1024u);

  EXPECT_TRUE(KeyBool(sub.get(), rnp_key_is_valid));
  EXPECT_TRUE(KeyBool(sub.get(), rnp_key_is_sub));
  EXPECT_TRUE(KeyBool(sub.get(), rnp_key_have_secret));
  EXPECT_EQ(KeyString(sub.get(), rnp_key_get_keyid), Hex(subkey.keyId));
  // The subkey must be tied to this very primary, not just be present beside it.
  EXPECT_EQ(KeyString(sub.get(), rnp_key_get_primary_fprint), Hex(primary.fingerprint));
  EXPECT_EQ(KeyString(sub.get(), rnp_key_get_alg), "ELGAMAL");
  // RNP tells an ElGamal key's size by its public value, which may have a few
  // leading zero bits: not more than a byte short of the group's size.
  EXPECT_LE(KeyUint(sub.get(), rnp_key_get_bits), GetParam());
  // For 2048 bits, for example, 2040 to 2048 is accepted.
  EXPECT_GE(KeyUint(sub.get(), rnp_key_get_bits), GetParam() - 8);
  // MakeSubkey's keys are dated a minute after the primary, so a subkey that merely took over the
  // primary's time would fail here.
  EXPECT_EQ(KeyUint(sub.get(), rnp_key_get_creation), kCreated + 60);
  EXPECT_EQ(KeyUint(sub.get(), rnp_key_get_expiration), 0u);
  EXPECT_TRUE(Allows(sub.get(), "encrypt"));
  EXPECT_FALSE(Allows(sub.get(), "sign"));
}

// These are the sizes that the canned group test expects for algorithm 16; keep the two lists in
// step.
INSTANTIATE_TEST_SUITE_P(CannedElGamalGroups, SubkeySizes,
                         ::testing::Values(1024u, 1536u, 2048u, 3072u, 4096u, 6144u, 8192u));

TEST(RnpImport, SelfSignaturesCarryTheSubpacketsAskedFor) {
  // The preferences are deliberately out of numeric order, so the check for [9,3,7] below also
  // shows that the order is kept.
  const FastKeys::BuiltKey primary = MakePrimary(0, {9, 3, 7});
  const FastKeys::BuiltKey subkey = MakeSubkey(primary, 2048);
  Ffi ffi = NewFfi();
  ASSERT_EQ(Import(ffi.get(), Join({primary.packets, subkey.packets})), RNP_SUCCESS);
  Key key = Locate(ffi.get(), Hex(primary.fingerprint));
  Key sub = Locate(ffi.get(), Hex(subkey.fingerprint));
  ASSERT_TRUE(key && sub);

  // There is no closing quote, so this matches the start of the value. SignatureSubpackets strips
  // whitespace, which is why the patterns contain none.
  const std::string issuerFingerprint = "\"fingerprint\":\"" + Lower(Hex(primary.fingerprint));
  const std::string issuerKeyId = "\"issuerkeyid\":\"" + Lower(Hex(primary.keyId));

  const auto certification = SignatureSubpackets(PacketsJson(key.get()));
  ASSERT_FALSE(certification.empty());
  // A reference into certification, which has to outlive it and the pointers that Find returns.
  const auto& cert = certification.front();
  // In OpenPGP's numbering 2 is the creation time, 27 the key flags, 11, 21 and 22 the preferred
  // ciphers, hashes and compression, 30 the features and 33 the issuer fingerprint. Type 9, the
  // key expiration time, must be missing because no expiry was asked for.
  EXPECT_EQ(Types(cert, true), (std::set<int>{2, 27, 11, 21, 22, 30, 33}));
  // The issuer key ID, type 16, is the one subpacket outside the hashed area, so the signature
  // does not cover it.
  EXPECT_EQ(Types(cert, false), (std::set<int>{16}));
  ASSERT_TRUE(Find(cert, 2) && Find(cert, 27) && Find(cert, 11) && Find(cert, 30));
  EXPECT_NE(Find(cert, 2)->text.find("\"creationtime\":" + std::to_string(kCreated)),
            std::string::npos);
  // 3 is 1 for certifying plus 2 for signing. The trailing comma keeps a value such as 30 from
  // matching.
  EXPECT_NE(Find(cert, 27)->text.find("\"flags\":3,"), std::string::npos);
  EXPECT_NE(Find(cert, 11)->text.find("\"algorithms\":[9,3,7]"), std::string::npos);
  // Peers sign for the key with a hash it prefers: never SHA-1 by default.
  ASSERT_TRUE(Find(cert, 21) && Find(cert, 22));
  // These are SHA-256, SHA-512, SHA-384 and SHA-224, in order of preference.
  EXPECT_NE(Find(cert, 21)->text.find("\"algorithms\":[8,10,9,11]"), std::string::npos);
  EXPECT_NE(Find(cert, 22)->text.find("\"algorithms\":[1,2,0]"), std::string::npos);
  EXPECT_NE(Find(cert, 30)->text.find("\"mdc\":true"), std::string::npos);
  EXPECT_NE(Find(cert, 33)->text.find(issuerFingerprint), std::string::npos);
  EXPECT_NE(Find(cert, 16)->text.find(issuerKeyId), std::string::npos);

  const auto bindingDump = SignatureSubpackets(PacketsJson(sub.get()));
  ASSERT_FALSE(bindingDump.empty());
  // The binding is taken from the end of the subkey's dump, whereas the certification is the first
  // signature in the primary's.
  const auto& binding = bindingDump.back();
  // Preferences and features belong to the certification on the user ID; a binding carries only
  // its time, flags and issuer.
  EXPECT_EQ(Types(binding, true), (std::set<int>{2, 27, 33}));
  EXPECT_EQ(Types(binding, false), (std::set<int>{16}));
  ASSERT_TRUE(Find(binding, 2) && Find(binding, 27));
  EXPECT_NE(Find(binding, 2)->text.find("\"creationtime\":" + std::to_string(kCreated + 60)),
            std::string::npos);
  // 12 is 4 for encrypting communications plus 8 for encrypting storage.
  EXPECT_NE(Find(binding, 27)->text.find("\"flags\":12,"), std::string::npos);
  EXPECT_NE(Find(binding, 33)->text.find(issuerFingerprint), std::string::npos);
  EXPECT_NE(Find(binding, 16)->text.find(issuerKeyId), std::string::npos);
}

TEST(RnpImport, ExpirationIsWrittenOnlyWhenAsked) {
  struct Case {
    uint32_t primary;
    uint32_t subkey;
  };
  // The values are seconds counted from each key's own creation. In the last row the subkey is
  // given two days and its primary one, and each must keep its own figure.
  const Case cases[] = {{0, 0}, {365 * 86400, 0}, {0, 3600}, {86400, 2 * 86400}};
  for (const Case& c : cases) {
    SCOPED_TRACE("primary " + std::to_string(c.primary) + ", subkey " + std::to_string(c.subkey));
    const FastKeys::BuiltKey primary = MakePrimary(c.primary);
    const FastKeys::BuiltKey subkey = MakeSubkey(primary, 1024, c.subkey);
    Ffi ffi = NewFfi();
    ASSERT_EQ(Import(ffi.get(), Join({primary.packets, subkey.packets})), RNP_SUCCESS);
    Key key = Locate(ffi.get(), Hex(primary.fingerprint));
    Key sub = Locate(ffi.get(), Hex(subkey.fingerprint));
    ASSERT_TRUE(key && sub);
    EXPECT_EQ(KeyUint(key.get(), rnp_key_get_expiration), c.primary);
    EXPECT_EQ(KeyUint(sub.get(), rnp_key_get_expiration), c.subkey);

    const auto cert = SignatureSubpackets(PacketsJson(key.get()));
    const auto binding = SignatureSubpackets(PacketsJson(sub.get()));
    ASSERT_FALSE(cert.empty() || binding.empty());
    // With no expiry the subpacket is left out altogether, not written as zero.
    EXPECT_EQ(Find(cert.front(), 9) != nullptr, c.primary != 0);
    EXPECT_EQ(Find(binding.back(), 9) != nullptr, c.subkey != 0);
  }
}

TEST(RnpImport, UserIdsAndPreferenceListsOfAnyLengthImport) {
  // User IDs whose packet lengths take each of the three length forms, and a
  // preference list long enough for a two-octet subpacket length.
  struct Case {
    std::size_t userIdLength;
    std::size_t preferences;
  };
  // 191 is the last length that fits one octet, 192 the first that takes two, 8383 the last of
  // those and 8384 the first that takes five. The 200 preferences make a subpacket of 201 octets
  // with its type, which is past 191 as well.
  const Case cases[] = {{1, 0}, {191, 1}, {192, 200}, {8383, 3}, {8384, 3}, {20000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("user ID of " + std::to_string(c.userIdLength) + " octets, " +
                 std::to_string(c.preferences) + " preferences");
    std::string userId(c.userIdLength, 'u');
    std::vector<int> preferences;
    for (std::size_t i = 0; i < c.preferences; ++i) {
      // Cycles through 1 to 13, so the entries stay in the allowed range and a long list contains
      // repeats.
      preferences.push_back(static_cast<int>(i % 13) + 1);
    }
    FastKeys::PrimaryKeyRequest request;
    // The request gets a view of userId, which is therefore a local that lives through the build.
    request.userId = AsBytes(userId);
    request.creationTime = kCreated;
    request.preferredSymmetric = preferences;
    FastKeys::BuiltKey primary;
    ASSERT_EQ(FastKeys::BuildPrimaryDsaKey(request, Rng(), primary), FastKeys::Status::Ok);

    Ffi ffi = NewFfi();
    ASSERT_EQ(Import(ffi.get(), primary.packets), RNP_SUCCESS);
    Key key = Locate(ffi.get(), Hex(primary.fingerprint));
    ASSERT_TRUE(key);
    EXPECT_TRUE(KeyBool(key.get(), rnp_key_is_valid));
    EXPECT_TRUE(UserIdValid(key.get(), 0));
    EXPECT_EQ(UserId(key.get(), 0), userId);
    const auto cert = SignatureSubpackets(PacketsJson(key.get()));
    ASSERT_FALSE(cert.empty());
    // An empty preference list writes no subpacket, as the first row shows.
    EXPECT_EQ(Find(cert.front(), 11) != nullptr, c.preferences != 0);
  }
}

TEST(RnpImport, SignsVerifiesEncryptsAndDecryptsInMemory) {
  const FastKeys::BuiltKey primary = MakePrimary();
  const FastKeys::BuiltKey subkey = MakeSubkey(primary, 2048);
  Ffi ffi = NewFfi();
  ASSERT_EQ(Import(ffi.get(), Join({primary.packets, subkey.packets})), RNP_SUCCESS);
  Key key = Locate(ffi.get(), Hex(primary.fingerprint));
  ASSERT_TRUE(key);
  const std::string message = "a message for the fast key";

  // No passphrase is set up anywhere here; signing works because the imported secret key is
  // unprotected.
  const std::vector<uint8_t> signedMessage = Sign(ffi.get(), key.get(), message);
  ASSERT_FALSE(signedMessage.empty());
  const Verified verified = Verify(ffi.get(), signedMessage);
  EXPECT_EQ(verified.status, RNP_SUCCESS);
  EXPECT_EQ(verified.signerFingerprint, Hex(primary.fingerprint));
  EXPECT_EQ(verified.content, message);

  // Encrypt is handed the primary, which may not encrypt, so RNP has to choose the subkey. The
  // recipient key ID checked below shows that it did.
  const std::vector<uint8_t> encrypted = Encrypt(ffi.get(), key.get(), message);
  ASSERT_FALSE(encrypted.empty());
  const Decrypted decrypted = Decrypt(ffi.get(), encrypted);
  EXPECT_EQ(decrypted.status, RNP_SUCCESS);
  EXPECT_EQ(decrypted.recipientKeyId, Hex(subkey.keyId));
  EXPECT_EQ(decrypted.content, message);
}

TEST(RnpImport, SubkeysBuiltFromRnpsExportOfThePrimaryJoinIt) {
  // The engine's path: the primary lives in RNP, which hands back its
  // unprotected secret packet; subkeys are built from that and appended.
  const FastKeys::BuiltKey primary = MakePrimary();
  Ffi store = NewFfi();
  ASSERT_EQ(Import(store.get(), primary.packets), RNP_SUCCESS);
  Key stored = Locate(store.get(), Hex(primary.fingerprint));
  ASSERT_TRUE(stored);
  // Without the armor flag the export is binary packets, the form in which the parser takes the
  // builder's own output too.
  const std::vector<uint8_t> exported = Export(stored.get(), RNP_KEY_EXPORT_SECRET);
  ASSERT_FALSE(exported.empty());

  FastKeys::DsaSecretKey parsed;
  ASSERT_EQ(FastKeys::ParseDsaSecretKeyPacket(exported, parsed), FastKeys::Status::Ok);
  // The fingerprint must survive the trip through RNP, because the new subkeys are bound to the
  // primary parsed here.
  EXPECT_EQ(parsed.fingerprint, primary.fingerprint);
  EXPECT_EQ(parsed.creationTime, kCreated);

  FastKeys::SubkeyRequest request;
  request.creationTime = kCreated + 3600;
  FastKeys::BuiltKey first;
  FastKeys::BuiltKey second;
  request.bits = 2048;
  ASSERT_EQ(FastKeys::BuildElGamalSubkey(parsed, request, Rng(), first), FastKeys::Status::Ok);
  // Only the size changes between the two builds; the creation time is shared.
  request.bits = 3072;
  ASSERT_EQ(FastKeys::BuildElGamalSubkey(parsed, request, Rng(), second), FastKeys::Status::Ok);
  EXPECT_NE(first.fingerprint, second.fingerprint);

  // A fresh store, so the result rests on the joined packets alone and not on what the first store
  // still holds.
  Ffi ffi = NewFfi();
  ASSERT_EQ(Import(ffi.get(), Join({exported, first.packets, second.packets})), RNP_SUCCESS);
  Key key = Locate(ffi.get(), Hex(primary.fingerprint));
  ASSERT_TRUE(key);
  size_t subkeys = 0;
  ASSERT_EQ(rnp_key_get_subkey_count(key.get(), &subkeys), RNP_SUCCESS);
  // Both subkeys must be kept; the second must not replace the first.
  EXPECT_EQ(subkeys, 2u);
  for (const FastKeys::BuiltKey* built : {&first, &second}) {
    Key sub = Locate(ffi.get(), Hex(built->fingerprint));
    ASSERT_TRUE(sub);
    EXPECT_TRUE(KeyBool(sub.get(), rnp_key_is_valid));
    EXPECT_EQ(KeyString(sub.get(), rnp_key_get_primary_fprint), Hex(primary.fingerprint));
  }
}

}  // namespace
}  // namespace KeygenTest
