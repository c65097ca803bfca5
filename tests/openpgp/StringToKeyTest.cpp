// The string-to-key derivation against Botan's own (which RNP uses), over
// hashes, counts, salts and passphrases, and the specifier's byte form.
#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/pgp_s2k.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/openpgp/StringToKey.h"

namespace OpenPgpTest {
namespace {

using TarnwickEngine::OpenPgp::DecodeS2KCount;
using TarnwickEngine::OpenPgp::DeriveKey;
using TarnwickEngine::OpenPgp::EncodeStringToKey;
using TarnwickEngine::OpenPgp::ReadStringToKey;
using TarnwickEngine::OpenPgp::StringToKey;
namespace OpenPgp = TarnwickEngine::OpenPgp;

// Asks Botan for the same derivation. The simple form passes no salt, and the two forms without a
// count pass 1, which amounts to a single pass over salt and passphrase.
std::vector<std::uint8_t> Reference(const char* botanHash, const StringToKey& s2k, const std::string& passphrase,
                                    std::size_t length) {
  // Botan's object takes ownership of the raw hash pointer, hence the release().
  Botan::OpenPGP_S2K reference(Botan::HashFunction::create_or_throw(botanHash).release());
  std::vector<std::uint8_t> out(length);
  const bool salted = s2k.type != OpenPgp::kS2KSimple;
  // For this derivation Botan's iterations are the number of bytes to hash, not rounds, so the
  // decoded count goes in as it is.
  const std::size_t iterations = s2k.type == OpenPgp::kS2KIteratedSalted ? DecodeS2KCount(s2k.codedCount) : 1;
  reference.pbkdf(out.data(), out.size(), passphrase, salted ? s2k.salt.data() : nullptr,
                  salted ? s2k.salt.size() : 0, iterations, std::chrono::milliseconds(0));
  return out;
}

// Pairs the hash number written in the specifier with the name under which Botan knows the same
// hash.
struct Hash {
  std::uint8_t number;
  const char* botanName;
};
constexpr Hash kHashes[] = {{1, "MD5"},      {2, "SHA-1"},   {3, "RIPEMD-160"}, {8, "SHA-256"},
                            {9, "SHA-384"}, {10, "SHA-512"}, {11, "SHA-224"}};

TEST(StringToKey, MatchesBotanOverHashesCountsSaltsAndPassphrases) {
  const std::string longPassphrase(3000, 'p');  // more than the smallest count
  const std::string binary("\x01\xff\x80 \x7f\xc3\xa9", 7);
  // The 3000-byte passphrase and its 8-byte salt make 3008 bytes, more than the 1024 and 1088 of
  // the first two counts. Salt and passphrase are then still hashed once in full, not cut at the
  // count.
  const std::vector<std::string> passphrases = {"", "479", binary, std::string(61, 'x'), longPassphrase};
  const std::array<std::uint8_t, 8> salts[] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0xA5, 0x01, 0xFE, 0x10, 0x33, 0x9C, 0x77, 0x42}};
  // Coded counts: the smallest, some between, and the largest.
  const std::uint8_t counts[] = {0x00, 0x01, 0x31, 0x60, 0x7F};
  // Key lengths below, at and above a hash's output (extra zero-preloaded contexts).
  const std::size_t lengths[] = {16, 24, 32, 40, 100};
  for (const Hash& hash : kHashes) {
    // A Botan build may lack some of these hashes; without a reference there is nothing to
    // compare.
    if (Botan::HashFunction::create(hash.botanName) == nullptr) continue;
    for (const std::string& passphrase : passphrases) {
      for (const std::size_t length : lengths) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                                  passphrase.size());
        // A failed ASSERT leaves only this lambda, so the remaining combinations still run.
        const auto same = [&](const StringToKey& s2k) {
          const auto derived = DeriveKey(s2k, bytes, length);
          ASSERT_TRUE(derived);
          EXPECT_EQ(std::vector<std::uint8_t>(derived->begin(), derived->end()),
                    Reference(hash.botanName, s2k, passphrase, length))
              << "type " << int(s2k.type) << " " << hash.botanName << " count " << int(s2k.codedCount)
              << " passphrase length " << passphrase.size() << " key " << length;
        };
        // Each form is copied from the one before, so hash and salt carry over and only the type
        // and the new field are set.
        StringToKey simple;
        simple.type = OpenPgp::kS2KSimple;
        simple.hash = hash.number;
        same(simple);
        for (const auto& salt : salts) {
          StringToKey salted = simple;
          salted.type = OpenPgp::kS2KSalted;
          salted.salt = salt;
          same(salted);
          for (const std::uint8_t count : counts) {
            StringToKey iterated = salted;
            iterated.type = OpenPgp::kS2KIteratedSalted;
            iterated.codedCount = count;
            same(iterated);
          }
        }
      }
    }
  }
}

// The largest count, as keys are protected with, for the hashes keys use.
TEST(StringToKey, MatchesBotanAtTheLargestCount) {
  struct Case {
    Hash hash;
    std::string passphrase;
    std::size_t length;
  };
  const Case cases[] = {
      {{2, "SHA-1"}, "479", 16},
      {{8, "SHA-256"}, "479", 32},
      {{8, "SHA-256"}, std::string(255, 'q'), 32},  // the unit does not divide the block
      {{10, "SHA-512"}, "", 24},
  };
  for (const Case& c : cases) {
    // The type is left alone: a fresh StringToKey is iterated and salted, as the 11-octet encoding
    // in the specifier test also shows.
    StringToKey s2k;
    s2k.hash = c.hash.number;
    s2k.salt = {1, 2, 3, 4, 5, 6, 7, 8};
    s2k.codedCount = OpenPgp::kS2KMaxCodedCount;
    const auto derived = DeriveKey(
        s2k, std::span(reinterpret_cast<const std::uint8_t*>(c.passphrase.data()), c.passphrase.size()), c.length);
    ASSERT_TRUE(derived);
    EXPECT_EQ(std::vector<std::uint8_t>(derived->begin(), derived->end()),
              Reference(c.hash.botanName, s2k, c.passphrase, c.length))
        << c.hash.botanName << " passphrase length " << c.passphrase.size();
  }
}

// The count coding of the format, next to Botan's.
TEST(StringToKey, CountCoding) {
  // The low four bits plus 16 are shifted left by the high four bits plus 6. So 0x01 gives 17
  // shifted by 6, or 1088; 0x96 gives 22 shifted by 15, or 720896; and 0xFF gives 31 shifted by
  // 21, or 65011712.
  const std::pair<std::uint8_t, std::uint32_t> cases[] = {
      {0x00, 1024}, {0x01, 1088}, {0x10, 2048}, {0x60, 65536}, {0x96, 720896}, {0xFF, 65011712}};
  for (const auto& [coded, count] : cases) {
    EXPECT_EQ(DecodeS2KCount(coded), count) << int(coded);
    EXPECT_EQ(Botan::OpenPGP_S2K::decode_count(coded), count) << int(coded);
  }
}

TEST(StringToKey, SimpleIsTheHashOfThePassphrase) {
  StringToKey s2k;
  s2k.type = OpenPgp::kS2KSimple;
  s2k.hash = 2;
  const std::string passphrase = "abc";
  // Twenty bytes is exactly one SHA-1 output, so the key is the plain digest, with no truncation
  // and no second context.
  const auto derived =
      DeriveKey(s2k, std::span(reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size()), 20);
  ASSERT_TRUE(derived);
  // FIPS 180 "abc" example.
  EXPECT_EQ(Botan::hex_encode(*derived, false), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(StringToKey, UnknownHashDerivesNothing) {
  StringToKey s2k;
  // None of these numbers is in kHashes. The empty passphrase is not the reason for the refusal,
  // since known hashes derive from one in the Botan comparison.
  for (const std::uint8_t hash : {0, 4, 7, 12, 255}) {
    s2k.hash = hash;
    EXPECT_FALSE(DeriveKey(s2k, {}, 16)) << int(hash);
  }
}

TEST(StringToKey, SpecifierReadsBackAndRefusesOtherForms) {
  StringToKey iterated;
  iterated.hash = 8;
  iterated.salt = {9, 8, 7, 6, 5, 4, 3, 2};
  iterated.codedCount = 0x60;
  StringToKey salted = iterated;
  salted.type = OpenPgp::kS2KSalted;
  // Copied from the iterated form, so salt and count are still set in the struct although the
  // simple encoding does not write them.
  StringToKey simple = iterated;
  simple.type = OpenPgp::kS2KSimple;
  struct Case {
    StringToKey s2k;
    std::size_t length;
  };
  // Type and hash take two octets, the salt adds eight and the count one, which gives 2, 10 and
  // 11.
  for (const Case& c : {Case{iterated, 11}, Case{salted, 10}, Case{simple, 2}}) {
    const auto bytes = EncodeStringToKey(c.s2k);
    ASSERT_EQ(bytes.size(), c.length);
    std::size_t position = 0;
    const auto read = ReadStringToKey(bytes, position);
    ASSERT_TRUE(read);
    EXPECT_EQ(position, c.length);
    EXPECT_EQ(read->type, c.s2k.type);
    EXPECT_EQ(read->hash, c.s2k.hash);
    // Salt and count are compared only for the forms that write them; for the others the values
    // read back need not match the struct.
    if (c.s2k.type != OpenPgp::kS2KSimple) {
      EXPECT_EQ(read->salt, c.s2k.salt);
    }
    if (c.s2k.type == OpenPgp::kS2KIteratedSalted) {
      EXPECT_EQ(read->codedCount, c.s2k.codedCount);
    }
    // Cut short anywhere: nothing read, position kept.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      std::size_t at = 0;
      EXPECT_FALSE(ReadStringToKey(std::span(bytes.data(), cut), at)) << cut;
      EXPECT_EQ(at, 0u);
    }
  }
  // GnuPG's stubs (101), the reserved form (2), anything unknown.
  for (const std::uint8_t type : {2, 4, 100, 101, 255}) {
    // Eleven octets is the length of the longest form, so the refusal must come from the type and
    // not from input that is too short.
    const std::vector<std::uint8_t> bytes = {type, 2, 'G', 'N', 'U', 1, 0, 0, 0, 0, 0};
    std::size_t at = 0;
    EXPECT_FALSE(ReadStringToKey(bytes, at)) << int(type);
  }
}

}  // namespace
}  // namespace OpenPgpTest
