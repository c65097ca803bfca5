// Secret-key protection both ways against RNP: what RNP protects opens here
// to the very bytes RNP opens it to, what is protected here RNP opens, and
// damaged or foreign protection is never taken for opened.
#include <gtest/gtest.h>

#include <botan/system_rng.h>

#include <array>
#include <string>
#include <vector>

#include "engine/openpgp/SecretKeyProtection.h"
#include "tests/openpgp/ProtectionKeys.h"

namespace OpenPgpTest {
namespace {

namespace OpenPgp = TarnwickEngine::OpenPgp;
using OpenPgp::UnlockStatus;

const std::string kPassphrase = "479 correct horse";
constexpr Family kFamilies[] = {Family::Rsa, Family::DsaElGamal, Family::Nist, Family::Curve25519};

Bytes ToBytes(std::span<const std::uint8_t> data) { return Bytes(data.begin(), data.end()); }

// Has the shape the engine takes as its source of random bytes, so it can be passed by name.
void SystemRandom(std::uint8_t* out, std::size_t length) { Botan::system_rng().randomize(out, length); }

// Protects packets the way the engine's callers do: a fresh salt, one key derived from the
// passphrase, then that key applied to the packets. A refusal by either step comes back as
// nullopt, so a test that must know which step refused calls the engine directly.
std::optional<Bytes> ProtectHere(std::span<const std::uint8_t> packets, const OpenPgp::Protection& protection,
                                 const std::string& passphrase) {
  std::array<std::uint8_t, OpenPgp::kS2KSaltLength> salt{};
  SystemRandom(salt.data(), salt.size());
  const auto key = OpenPgp::DeriveProtectionKey(protection, AsBytes(passphrase), salt);
  if (!key) return std::nullopt;
  const auto result = OpenPgp::ProtectSecretKeyPackets(packets, *key, SystemRandom);
  if (!result) return std::nullopt;
  return ToBytes(*result);
}

TEST(SecretKeyProtection, OpensWhatRnpProtectsToRnpsOwnBytes) {
  struct Case {
    const char* cipher;
    const char* hash;
    std::size_t iterations;
  };
  // Only the first row runs at the largest count; the others use 1024 or 2048, which keeps the 36
  // combinations with the families affordable.
  const Case cases[] = {
      {"AES256", "SHA256", 65011712}, {"AES128", "SHA1", 1024},     {"AES192", "SHA512", 2048},
      {"CAST5", "SHA256", 1024},      {"TRIPLEDES", "SHA1", 1024},  {"BLOWFISH", "SHA384", 1024},
      {"TWOFISH", "SHA224", 1024},    {"CAMELLIA128", "SHA256", 1024}, {"CAMELLIA256", "SHA1", 1024},
  };
  for (const Family family : kFamilies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(family)) + " " + c.cipher + " " + c.hash);
      const Bytes protectedPair = ProtectedByRnp(family, kPassphrase, c.cipher, c.hash, c.iterations);
      // Empty is how the helpers report failure. Without these two stops, a pair RNP could not
      // handle would go on into the comparisons as if it were a result.
      ASSERT_FALSE(protectedPair.empty());
      const Bytes rnpOpened = UnprotectedByRnp(protectedPair, kPassphrase);
      ASSERT_FALSE(rnpOpened.empty());

      const auto opened = OpenPgp::UnlockSecretKeyPackets(protectedPair, AsBytes(kPassphrase));
      ASSERT_TRUE(opened);
      // Two is the primary and its one subkey.
      EXPECT_EQ(opened->unlocked, 2u);
      EXPECT_EQ(opened->wrong, 0u);
      EXPECT_EQ(opened->others, 0u);
      // Only the secret bodies are compared, so the way packets are framed and whatever lies
      // between the keys play no part.
      EXPECT_EQ(SecretBodies(opened->packets), SecretBodies(rnpOpened));

      // A wrong passphrase is not a parse failure: there is still a result, with both keys counted
      // as wrong and their bodies handed back as they came in.
      const auto wrong = OpenPgp::UnlockSecretKeyPackets(protectedPair, AsBytes(kPassphrase + "!"));
      ASSERT_TRUE(wrong);
      EXPECT_EQ(wrong->unlocked, 0u);
      EXPECT_EQ(wrong->wrong, 2u);
      EXPECT_EQ(SecretBodies(wrong->packets), SecretBodies(protectedPair));
    }
  }
}

TEST(SecretKeyProtection, RnpOpensWhatIsProtectedHere) {
  struct Case {
    std::uint8_t usage;
    std::uint8_t cipher;
    std::uint8_t hash;
    std::uint8_t codedCount;
  };
  // The fields are usage, cipher, hash and coded count, with OpenPGP's own algorithm numbers: 9
  // with 8 is AES-256 with SHA-256. Coded 0x00 means 1024 bytes hashed, 0x10 means 2048 and 0xFF
  // means 65011712.
  const Case cases[] = {
      {OpenPgp::kUsageSha1Check, 9, 8, 0xFF},  // as keys are made
      {OpenPgp::kUsageSha1Check, 3, 2, 0x00},  {OpenPgp::kUsageSha1Check, 7, 10, 0x10},
      {OpenPgp::kUsageSha1Check, 2, 8, 0x00},  {OpenPgp::kUsageSha1Check, 10, 8, 0x00},
      {OpenPgp::kUsageSha1Check, 13, 9, 0x00}, {OpenPgp::kUsageChecksum, 9, 8, 0x00},
      {OpenPgp::kUsageChecksum, 3, 2, 0x00},   {OpenPgp::kUsageChecksum, 4, 11, 0x00},
  };
  for (const Family family : kFamilies) {
    const Bytes& clear = UnprotectedPair(family);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(family)) + " usage " + std::to_string(c.usage) + " cipher " +
                   std::to_string(c.cipher) + " hash " + std::to_string(c.hash));
      const auto protectedPair = ProtectHere(clear, {c.usage, c.cipher, c.hash, c.codedCount}, kPassphrase);
      ASSERT_TRUE(protectedPair);
      const std::vector<Bytes> bodies = SecretBodies(*protectedPair);
      ASSERT_EQ(bodies.size(), 2u);
      // Shows that protection changed the bodies at all; if they had stayed clear, the round trips
      // below would succeed without proving anything.
      EXPECT_NE(bodies, SecretBodies(clear));
      // UnprotectedByRnp exports unprotected keys whatever the passphrase, so an empty result also
      // shows that RNP takes the packets as protected.
      EXPECT_EQ(UnprotectedByRnp(*protectedPair, kPassphrase + "!"), Bytes());
      EXPECT_EQ(SecretBodies(UnprotectedByRnp(*protectedPair, kPassphrase)), SecretBodies(clear));
      const auto opened = OpenPgp::UnlockSecretKeyPackets(*protectedPair, AsBytes(kPassphrase));
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->unlocked, 2u);
      EXPECT_EQ(SecretBodies(opened->packets), SecretBodies(clear));
    }
  }
}

// Copies for one operation: what opens is protected again at the smallest
// count and opens with the passphrase; what does not open is set to fail at
// that count; keys not picked stay as they were.
TEST(SecretKeyProtection, RelockedCopiesOpenOrFailAtTheirCount) {
  // The start is the largest count, coded 0xFF, so a copy at coded count 0 must differ from it.
  // AES256 and SHA256 are the 9 and 8 checked further down.
  const Bytes original = ProtectedByRnp(Family::DsaElGamal, kPassphrase, "AES256", "SHA256", 65011712);
  ASSERT_FALSE(original.empty());
  const std::vector<Bytes> originalBodies = SecretBodies(original);
  ASSERT_EQ(originalBodies.size(), 2u);
  const Bytes primaryBody = originalBodies[0];
  const OpenPgp::KeySelector all = [](const OpenPgp::Fingerprint&) { return true; };
  const OpenPgp::KeySelector none = [](const OpenPgp::Fingerprint&) { return false; };
  // The primary: the first fingerprint the selector is asked about.
  std::optional<OpenPgp::Fingerprint> first;
  // This relies on the engine asking about the primary before the subkey. The remembered
  // fingerprint is captured by reference and outlives one call, so it is cleared before each case.
  const OpenPgp::KeySelector primaryOnly = [&first](const OpenPgp::Fingerprint& fingerprint) {
    if (!first) first = fingerprint;
    return fingerprint == *first;
  };
  struct Case {
    const char* name;
    std::string passphrase;
    // Points at one of the selectors above, which live as long as the table does.
    const OpenPgp::KeySelector* select;
    std::size_t unlocked;
    std::size_t wrong;
    std::vector<bool> changed;  // per secret body
  };
  // In the second row only the primary is picked: one key is unlocked, the subkey is not counted
  // as wrong, and only body 0 changes. In the third row both keys fail to open, yet both bodies
  // change, because their count is rewritten.
  const Case cases[] = {
      {"right, every key", kPassphrase, &all, 2, 0, {true, true}},
      {"right, the primary", kPassphrase, &primaryOnly, 1, 0, {true, false}},
      {"wrong, every key", "not it", &all, 0, 2, {true, true}},
      {"none picked", kPassphrase, &none, 0, 0, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    first.reset();
    // Coded count 0 stands for 1024 bytes hashed.
    const auto relocked = OpenPgp::RelockSecretKeyPackets(original, AsBytes(c.passphrase), 0, SystemRandom, *c.select);
    ASSERT_TRUE(relocked);
    EXPECT_EQ(relocked->unlocked, c.unlocked);
    EXPECT_EQ(relocked->wrong, c.wrong);
    const std::vector<Bytes> bodies = SecretBodies(relocked->packets);
    ASSERT_EQ(bodies.size(), 2u);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_EQ(bodies[i] != originalBodies[i], c.changed[i]) << i;
      const auto reopened = OpenPgp::UnlockSecretKeyBody(bodies[i], AsBytes(kPassphrase));
      // A body that was not picked has just been shown equal to the original, so there is no new
      // protection to look at.
      if (!c.changed[i]) continue;
      // With the right passphrase the new protection must carry the small count and still name the
      // original's cipher and hash.
      if (c.wrong == 0) {
        ASSERT_EQ(reopened.status, UnlockStatus::Unlocked) << i;
        EXPECT_EQ(reopened.protection.codedCount, 0) << i;
        EXPECT_EQ(reopened.protection.cipher, 9) << i;
        EXPECT_EQ(reopened.protection.hash, 8) << i;
      } else {
        // Only the count differs, and no passphrase opens it any more.
        std::size_t differences = 0;
        // Each unequal byte adds one. The secret is still encrypted under the key derived at
        // 65011712, while the body now asks for 1024, so even the right passphrase derives a
        // different key and fails.
        for (std::size_t at = 0; at < bodies[i].size(); ++at) differences += bodies[i][at] != originalBodies[i][at];
        EXPECT_EQ(differences, 1u) << i;
        EXPECT_EQ(reopened.status, UnlockStatus::WrongPassphrase) << i;
      }
    }
    // RNP opens the copy with the passphrase exactly when it opened here.
    const Bytes rnpOpened = UnprotectedByRnp(relocked->packets, c.passphrase);
    EXPECT_EQ(!rnpOpened.empty(), c.passphrase == kPassphrase);
    // Only when both keys were relocked is the content compared, against what RNP gets from the
    // original.
    if (c.unlocked == 2) {
      EXPECT_EQ(SecretBodies(rnpOpened), SecretBodies(UnprotectedByRnp(original, kPassphrase)));
    }
  }
}

TEST(SecretKeyProtection, EmptyAndLongPassphrasesRoundTrip) {
  const Bytes& clear = UnprotectedPair(Family::Nist);
  // The cases are no bytes at all, 1000 bytes, and five bytes of UTF-8 with two accented letters.
  // With its 8-byte salt the long one comes to 1008 bytes, just under the 1024 hashed at coded
  // count 0.
  for (const std::string& passphrase : {std::string(), std::string(1000, 'z'), std::string("\xc3\xa9t\xc3\xa9")}) {
    const auto protectedPair = ProtectHere(clear, {OpenPgp::kUsageSha1Check, 9, 8, 0x00}, passphrase);
    ASSERT_TRUE(protectedPair);
    const auto opened = OpenPgp::UnlockSecretKeyPackets(*protectedPair, AsBytes(passphrase));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->unlocked, 2u) << passphrase.size();
    EXPECT_EQ(SecretBodies(opened->packets), SecretBodies(clear));
  }
}

TEST(SecretKeyProtection, RefusesToProtectWithWhatItCannotWrite) {
  const Bytes& clear = UnprotectedPair(Family::Rsa);
  const std::array<std::uint8_t, OpenPgp::kS2KSaltLength> salt{};
  const OpenPgp::Protection cases[] = {
      {0, 9, 8, 0},                          // usage 0 is no protection
      {OpenPgp::kUsageSha1Check, 0, 8, 0},   // no cipher
      {OpenPgp::kUsageSha1Check, 99, 8, 0},  // unknown cipher
      {OpenPgp::kUsageSha1Check, 9, 99, 0},  // unknown hash
  };
  // Derivation is called directly rather than through ProtectHere, so the refusal is known to come
  // from the settings and not from the packets.
  for (const auto& protection : cases) {
    EXPECT_FALSE(OpenPgp::DeriveProtectionKey(protection, AsBytes(kPassphrase), salt))
        << int(protection.usage) << " " << int(protection.cipher) << " " << int(protection.hash);
  }
  // Already protected packets are not protected twice.
  const auto once = ProtectHere(clear, {OpenPgp::kUsageSha1Check, 9, 8, 0}, kPassphrase);
  ASSERT_TRUE(once);
  EXPECT_FALSE(ProtectHere(*once, {OpenPgp::kUsageSha1Check, 9, 8, 0}, kPassphrase));
  // Nor packets that do not parse.
  EXPECT_FALSE(ProtectHere(std::span(clear.data(), clear.size() - 1), {OpenPgp::kUsageSha1Check, 9, 8, 0},
                           kPassphrase));
}

// One protected body, damaged in each way that matters.
TEST(SecretKeyProtection, DamagedOrForeignProtectionIsNeverOpened) {
  for (const std::uint8_t usage : {OpenPgp::kUsageSha1Check, OpenPgp::kUsageChecksum}) {
    const auto protectedPair = ProtectHere(UnprotectedPair(Family::Rsa), {usage, 7, 8, 0x00}, kPassphrase);
    ASSERT_TRUE(protectedPair);
    const Bytes body = SecretBodies(*protectedPair).at(0);
    // The undamaged body has to open first; otherwise the failures below would say nothing about
    // the damage.
    ASSERT_EQ(OpenPgp::UnlockSecretKeyBody(body, AsBytes(kPassphrase)).status, UnlockStatus::Unlocked);
    // Where the protection starts: after version, time, algorithm, n and e.
    const std::size_t nBits = (body[6] << 8) | body[7];
    const std::size_t eAt = 8 + (nBits + 7) / 8;
    const std::size_t eBits = (body[eAt] << 8) | body[eAt + 1];
    const std::size_t usageAt = eAt + 2 + (eBits + 7) / 8;
    // Guards the offset arithmetic, since the damage table counts from this position.
    ASSERT_EQ(body[usageAt], usage);

    struct Damage {
      const char* what;
      std::size_t at;
      std::uint8_t value;
      UnlockStatus expected;
      bool garbles = false;  // decrypts to noise, which a two-octet checksum may pass by chance
    };
    // From usageAt the octets are usage, cipher, S2K type, hash, eight of salt, the count, and
    // then the IV at +13. Flipping a bit guarantees a changed value. The byte 30 from the end lies
    // before the check under both usages, 20 octets of SHA-1 or 2 of checksum. The last byte is
    // part of the check, and in CFB changing it alters only that one decrypted byte, so the
    // mismatch is certain and the row is not marked as garbling.
    const Damage damages[] = {
        {"version 3", 0, 3, UnlockStatus::NotHandled},
        {"unknown algorithm", 5, 99, UnlockStatus::NotHandled},
        {"usage 0", usageAt, 0, UnlockStatus::NotHandled},
        {"usage of a bare cipher", usageAt, 9, UnlockStatus::NotHandled},
        {"no cipher", usageAt + 1, 0, UnlockStatus::NotHandled},
        {"unknown cipher", usageAt + 1, 99, UnlockStatus::NotHandled},
        {"stub S2K", usageAt + 2, 101, UnlockStatus::NotHandled},
        {"unknown hash", usageAt + 3, 99, UnlockStatus::NotHandled},
        {"other salt", usageAt + 4, static_cast<std::uint8_t>(body[usageAt + 4] ^ 1), UnlockStatus::WrongPassphrase, true},
        {"other IV", usageAt + 13, static_cast<std::uint8_t>(body[usageAt + 13] ^ 1), UnlockStatus::WrongPassphrase, true},
        {"changed secret", body.size() - 30, static_cast<std::uint8_t>(body[body.size() - 30] ^ 0x40),
         UnlockStatus::WrongPassphrase, true},
        {"changed check", body.size() - 1, static_cast<std::uint8_t>(body[body.size() - 1] ^ 1),
         UnlockStatus::WrongPassphrase},
    };
    for (const Damage& damage : damages) {
      Bytes changed = body;
      changed[damage.at] = damage.value;
      const auto unlocked = OpenPgp::UnlockSecretKeyBody(changed, AsBytes(kPassphrase));
      // Noise matches a two-octet sum about once in 65536 tries, so the exact status cannot be
      // fixed here; it is only required not to be Unlocked.
      if (damage.garbles && usage == OpenPgp::kUsageChecksum) {
        // Noise that passes the checksum is still no key.
        EXPECT_NE(unlocked.status, UnlockStatus::Unlocked) << damage.what;
      } else {
        EXPECT_EQ(unlocked.status, damage.expected) << damage.what << " usage " << int(usage);
      }
      // Holds for each row: without an unlock, no decrypted bytes may reach the caller.
      EXPECT_TRUE(unlocked.body.empty()) << damage.what;
    }
    // Cut anywhere: never opened, and nothing given back.
    for (std::size_t cut = 0; cut < body.size(); cut += (cut < usageAt + 40 ? 1 : 17)) {
      const auto unlocked = OpenPgp::UnlockSecretKeyBody(std::span(body.data(), cut), AsBytes(kPassphrase));
      EXPECT_NE(unlocked.status, UnlockStatus::Unlocked) << cut;
      EXPECT_TRUE(unlocked.body.empty()) << cut;
    }
  }
}

TEST(SecretKeyProtection, PacketsThatDoNotParseGiveNothing) {
  const auto protectedPair =
      ProtectHere(UnprotectedPair(Family::Rsa), {OpenPgp::kUsageSha1Check, 9, 8, 0x00}, kPassphrase);
  ASSERT_TRUE(protectedPair);
  // One byte is missing, so the last packet's length runs past the end. The whole input is
  // refused, although the primary's packet before it is complete.
  EXPECT_FALSE(OpenPgp::UnlockSecretKeyPackets(std::span(protectedPair->data(), protectedPair->size() - 1),
                                               AsBytes(kPassphrase)));
  const Bytes partialLength = {0xC5, 0xE0, 0x00};  // partial body lengths: never a key
  EXPECT_FALSE(OpenPgp::UnlockSecretKeyPackets(partialLength, AsBytes(kPassphrase)));
  // No input is a valid run of zero packets: the result is present but empty, unlike the refusals
  // above.
  const auto empty = OpenPgp::UnlockSecretKeyPackets({}, AsBytes(kPassphrase));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->packets.empty());
  // Unprotected packets are copied and count as neither.
  const auto clear = OpenPgp::UnlockSecretKeyPackets(UnprotectedPair(Family::Rsa), AsBytes(kPassphrase));
  ASSERT_TRUE(clear);
  // The counts are unsigned, so a sum of zero stands for all three being zero.
  EXPECT_EQ(clear->unlocked + clear->wrong + clear->others, 0u);
  // The whole output is compared here, not just the secret bodies, since nothing in it should have
  // been touched.
  EXPECT_EQ(ToBytes(clear->packets), UnprotectedPair(Family::Rsa));
}

}  // namespace
}  // namespace OpenPgpTest
