// Detached signatures the engine makes itself, held against GnuPG (made at
// test time, in a throwaway home) and against RNP's road: every kind of key
// the engine signs with, and the curves it leaves to RNP; data and output in
// each form; the packet laid out as RNP lays it out; failures giving RNP's
// codes with nothing written; the key's material checked once. Skipped where
// gpg is missing.
#include <botan/dl_group.h>
#include <botan/dsa.h>
#include <botan/hash.h>
#include <botan/pubkey.h>
#include <botan/system_rng.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Diagnostics.h"
#include "tests/messages/MessageTest.h"
#include "tests/support/Gnupg.h"
#include "tests/support/GnupgSuite.h"

namespace MessageTesting {
namespace {

using KeyTesting::kPassphrase;
using TarnwickEngine::EngineSignatureCount;
using TarnwickEngine::kPGPError_BadPassphrase;
using TarnwickEngine::kPGPError_KeyCannotSign;
using TarnwickEngine::kPGPError_KeyExpired;
using TarnwickEngine::kPGPError_KeyRevoked;
using TarnwickEngine::kPGPError_KeyUnusable;
using TarnwickEngine::kPGPError_SecretKeyNotFound;
using TarnwickEngine::KeyMaterialCheckCount;

// What two signatures by one key over the same data share: the packet's
// header octet, version, type, algorithms, the hashed area with the creation
// time set to zero, and the unhashed area. Empty when it is no v4 signature.
std::string LayoutOf(const std::string& packet) {
  // at() throws std::out_of_range past the end, so a packet cut short anywhere in the fixed fields
  // ends in the catch below instead of reading stray memory.
  const auto octet = [&](std::size_t at) { return static_cast<std::uint8_t>(packet.at(at)); };
  try {
    std::size_t at = 1;
    // Here at becomes the offset of the packet's body. 0xC2 is a new-format header with tag 2; a
    // first length octet below 192 is the whole length (body at 2), 192 to 223 means a second one
    // follows (body at 3). Old-format headers and longer length forms give the empty result.
    if (octet(0) == 0xC2 && octet(1) >= 192 && octet(1) < 224) at = 3;
    else if (octet(0) == 0xC2 && octet(1) < 192) at = 2;
    else return {};
    // The length octets are left out: the values at the packet's end are integers without leading
    // zeros, so two signatures of the same layout can differ in length by an octet or so.
    std::string layout = packet.substr(0, 1) + packet.substr(at, 4);
    if (octet(at) != 4) return {};
    std::size_t hashedLength = (std::size_t{octet(at + 4)} << 8) | octet(at + 5);
    std::string hashed = packet.substr(at + 6, hashedLength);
    // A subpacket's length counts its type octet but not itself. Length 5 with type 2 at sub 0
    // means time octets 2 to 5, and the next subpacket starts at 6. The condition keeps the type
    // octet inside the area, and a length of 0 still moves on by one, so the walk ends.
    for (std::size_t sub = 0; sub + 1 < hashed.size();) {
      const std::size_t length = static_cast<std::uint8_t>(hashed[sub]);  // short subpackets only
      // The two signatures may be made in different seconds, which would make equal layouts
      // compare unequal. The four octets are replaced by four zeros, so later offsets stay where
      // they were.
      if (static_cast<std::uint8_t>(hashed[sub + 1]) == 2 && length == 5) hashed.replace(sub + 2, 4, 4, '\0');
      sub += 1 + length;
    }
    const std::size_t unhashedAt = at + 6 + hashedLength;
    const std::size_t unhashedLength = (std::size_t{octet(unhashedAt)} << 8) | octet(unhashedAt + 1);
    // What follows the unhashed area, the digest's first two octets and the signature's values, is
    // dropped, because it depends on the time and, for DSA and ECDSA, can depend on a random
    // number too. The bars keep an octet that moved from one area to the other from going
    // unnoticed.
    return layout + "|" + hashed + "|" + packet.substr(unhashedAt + 2, unhashedLength);
  } catch (const std::out_of_range&) {
    return {};
  }
}

// Fixture that joins the message helpers to a GnuPG home of its own. Tests make or import keys
// there, sign through the SDK, and let gpg judge the result by its exit code and status lines.
class MessageSignature : public TestGnupg::HomeSuite<MessageTest> {
 protected:
  MessageSignature() : HomeSuite("signatures") {}

  TestGnupg::CommandResult Gpg(const std::string& arguments) {
    // Status lines go to descriptor 1 so that they land in the captured output, where the tests
    // look for VALIDSIG. With the trust model set to always, gpg needs no owner trust for keys
    // made a moment ago.
    return TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--trust-model always --status-fd 1 " + arguments));
  }

  // Puts the key into GnuPG's home.
  void GiveGnupg(const std::string& keyText) {
    // A fatal assertion in a helper leaves only the helper: the calling test goes on, and its
    // later gpg checks fail as well.
    ASSERT_EQ(TestGnupg::WriteTo(home_.WithPassphrase(kPassphrase, "--import"), keyText), 0) << home_.Log();
  }

  // The fingerprints gpg lists for the user ID: the primary's, then its subkeys'.
  std::vector<std::string> Fingerprints(const std::string& userID) {
    std::vector<std::string> found;
    for (const auto& record : TestGnupg::Records(Gpg("--with-colons --list-keys '" + userID + "'").output, "fpr")) {
      // The fingerprint is the tenth field of an fpr record, so shorter records are passed over.
      // The order of the listing is kept, which lets callers take 0 as the primary and 1 as the
      // first subkey.
      if (record.size() > 9) found.push_back(record[9]);
    }
    return found;
  }

  // A key made by gpg now (passphrase kPassphrase), as its armored secret
  // export; extra goes before the command (a faked time, say).
  std::string GnupgKey(const std::string& userID, const std::string& algorithm, const std::string& usage,
                       const std::string& expiry = "never", const std::string& extra = "") {
    // The user ID stands between single quotes on the command line, so it must not contain one
    // itself. A failure is recorded without stopping, as this function has to return a string; the
    // key text then comes back from an export that found nothing to export.
    const auto made = Gpg(extra + " --quick-gen-key '" + userID + "' " + algorithm + " " + usage + " " + expiry);
    EXPECT_EQ(made.exitCode, 0) << home_.Log();
    return ExportSecret(userID);
  }
  std::string ExportSecret(const std::string& userID) {
    return TestGnupg::ReadFrom(home_.WithPassphrase(kPassphrase, "--armor --export-secret-keys '" + userID + "'"))
        .output;
  }
  void AddGnupgSubkey(const std::string& userID, const std::string& algorithm, const std::string& usage) {
    // gpg wants the primary's fingerprint for adding a subkey, so the user ID is looked up first.
    // It must match one key only, or entry 0 could belong to another.
    const std::vector<std::string> fingerprints = Fingerprints(userID);
    ASSERT_FALSE(fingerprints.empty());
    EXPECT_EQ(Gpg("--quick-add-key " + fingerprints[0] + " " + algorithm + " " + usage + " never").exitCode, 0)
        << home_.Log();
  }

  // The signer option without a passphrase.
  OptionListRef SignWithoutPassphrase(KeyObjRef key) {
    // The inner option list is left empty where SignWith passes a passphrase option. That differs
    // from an empty passphrase, which is still an option, and the failure test below tries both.
    return reinterpret_cast<OptionListRef>(
        CallVariadic(EntryAddress(sdk().PGPOSignWithKey), true, {context(), key}, {}, Closing::WithEndMarker));
  }
};

// Each key first signs the same data on both roads, to compare the packets' layout. It then signs
// in eight ways, binary or text data, armor or none, files or buffers, and each result must pass
// in gpg and in our own verification, and fail in both once the data or the signature is changed.
TEST_P(MessageSignature, GnupgAndWeVerifyTheEnginesSignaturesOfEveryKeyKind) {
  struct Key {
    const char* name;
    std::string text;
    const char* user;      // as gpg lists it
    std::size_t signing;   // 0: the primary signs, 1: its first subkey
    const char* hash;      // OpenPGP number in gpg's VALIDSIG
  };
  // The expected hash follows the key: 8 is SHA-256, and the two larger NIST curves move up to 9
  // (SHA-384) for P-384 and 10 (SHA-512) for P-521.
  std::vector<Key> keys = {
      {"DSA-1024 of GnuPG", KeyTesting::ReadKeyFile(KeyTesting::kDsaElGamal.file), "alice@example.org", 0, "8"},
      {"DSA-1024 made here", Cast5KeyText(), "casey@example.org", 0, "8"},
      {"DSA-2048", GnupgKey("Dinah <dinah@example.org>", "dsa2048", "sign"), "dinah@example.org", 0, "8"},
      {"RSA-2048", KeyTesting::ReadKeyFile(KeyTesting::kRsaSecret.file), "rita@example.org", 0, "8"},
      {"Ed25519", KeyTesting::ReadKeyFile(KeyTesting::kEd25519.file), "carol@example.org", 0, "8"},
      {"Ed25519 without protection", KeyTesting::ReadKeyFile(KeyTesting::kUnprotected.file), "frank@example.org", 0,
       "8"},
      {"ECDSA P-256", GnupgKey("Pat <pat@example.org>", "nistp256", "sign"), "pat@example.org", 0, "8"},
      {"ECDSA P-384", GnupgKey("Percy <percy@example.org>", "nistp384", "sign"), "percy@example.org", 0, "9"},
      {"ECDSA P-521", GnupgKey("Penny <penny@example.org>", "nistp521", "sign"), "penny@example.org", 0, "10"},
  };
  // A signing subkey under a primary that only certifies: the subkey signs.
  GnupgKey("Sue <sue@example.org>", "ed25519", "cert");
  // The subkey has to be added before the export in the next statement, or the exported text would
  // hold only the certifying primary and nothing that can sign.
  AddGnupgSubkey("Sue <sue@example.org>", "ed25519", "sign");
  keys.push_back({"Ed25519 subkey", ExportSecret("Sue <sue@example.org>"), "sue@example.org", 1, "8"});
  // Keys that gpg made are imported a second time here, which must also end with exit code 0. The
  // others reach gpg's home only by this loop.
  for (const Key& key : keys) GiveGnupg(key.text);

  const std::string binary = RandomData(70000, 3);  // more than one read piece
  // Mixed line ends, trailing spaces and a missing final line end are what a text signature would
  // normalize. Signed as plain octets they must survive untouched, in both verifiers.
  const std::string text = "Line one\r\nline two  \nlast line without an end";
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    // at() throws when gpg lists fewer keys than expected, which fails the test here rather than
    // at a puzzling comparison later.
    const std::string signingFingerprint = Fingerprints(key.user).at(key.signing);
    const KeySetRef set = Import(key.text);
    const KeyObjRef signer = FirstKey(set);

    // The packet RNP writes for the same request, but for the time and the values.
    const Encoded byRnp = [&] {
      // The guard lives only inside this lambda. The encode is finished before it goes out of
      // scope, and the same request below then takes the engine's road; declared outside, it would
      // turn the comparison into RNP against RNP.
      const RnpSignsOnly rnp;
      return EncodeBuffer(binary, {DetachedSig(), SignWith(signer)});
    }();
    ASSERT_EQ(byRnp.result, 0);
    const std::size_t before = EngineSignatureCount();
    const Encoded byUs = EncodeBuffer(binary, {DetachedSig(), SignWith(signer)});
    ASSERT_EQ(byUs.result, 0);
    // The counter is what shows who signed: a quiet fallback to RNP would give a good signature
    // and an equal layout, but no increase.
    EXPECT_EQ(EngineSignatureCount() - before, 1u) << "the road taken";
    // Two packets that cannot be parsed would both give an empty layout and pass as equal, so one
    // of them is checked for content first.
    EXPECT_FALSE(LayoutOf(byUs.data).empty());
    EXPECT_EQ(LayoutOf(byUs.data), LayoutOf(byRnp.data));

    for (const bool isText : {false, true}) {
      const std::string& data = isText ? text : binary;
      WriteFile(home_.File("data"), data);
      // The size stays the same and only the last octet differs. That needs data that is not empty
      // and does not already end in an exclamation mark; the text ends in a d.
      WriteFile(home_.File("changed"), data.substr(0, data.size() - 1) + "!");
      for (const bool armor : {false, true}) {
        for (const bool files : {false, true}) {
          SCOPED_TRACE(std::string(isText ? "text" : "binary") + (armor ? ", armored" : ", binary") +
                       (files ? ", files" : ", buffers"));
          const std::size_t made = EngineSignatureCount();
          std::string signature;
          if (files) {
            // The previous round left its signature under this name. Removing it makes sure that
            // what is read back was written by this encode.
            std::filesystem::remove(home_.File("data.sig"));
            ASSERT_EQ(Encode({InFile(home_.File("data")), OutFile(home_.File("data.sig")), DetachedSig(),
                              SignWith(signer), Armor(armor), Version()}),
                      0);
            signature = ReadFile(home_.File("data.sig"));
          } else {
            const Encoded encoded = EncodeBuffer(data, {DetachedSig(), SignWith(signer), Armor(armor), Version()});
            ASSERT_EQ(encoded.result, 0);
            signature = encoded.data;
          }
          EXPECT_EQ(EngineSignatureCount() - made, 1u) << "the road taken";
          // rfind from position 0 tests for a prefix only. Comparing with armor checks both
          // directions: the heading must be there when asked for and absent otherwise.
          EXPECT_EQ(signature.rfind("-----BEGIN PGP SIGNATURE-----", 0) == 0, armor);
          WriteFile(home_.File("data.sig"), signature);

          const auto run = Gpg("--verify " + home_.QuotedFile("data.sig") + " " + home_.QuotedFile("data"));
          EXPECT_EQ(run.exitCode, 0) << home_.Log();
          // VALIDSIG: signing key's fingerprint, date, time, expiry, version,
          // reserved, public-key algorithm, hash algorithm, class.
          const std::vector<std::string> valid = TestGnupg::StatusFields(run.output, "VALIDSIG");
          // Fields 0, 7 and 8 are read below, so nine must be present; when gpg rejects the
          // signature there is no VALIDSIG line to take them from.
          ASSERT_GE(valid.size(), 9u) << run.output;
          EXPECT_EQ(valid[0], signingFingerprint);
          EXPECT_EQ(valid[7], key.hash) << "hash algorithm";
          // The class is 00 for the text data as well, since no option here asks for a text
          // signature.
          EXPECT_EQ(valid[8], "00") << "a binary document signature";
          const Decoded ours = VerifyBuffers(data, signature, {KeysOf(set)});
          EXPECT_EQ(ours.result, 0);
          ASSERT_EQ(ours.events.size(), 1u);
          EXPECT_EQ(ours.events[0].verified, 1);

          // Other data, or a changed signature: both say bad.
          EXPECT_NE(Gpg("--verify " + home_.QuotedFile("data.sig") + " " + home_.QuotedFile("changed")).exitCode, 0);
          // The call's own result is not looked at: what counts is that the signature is still
          // reported, once, as not verified.
          const Decoded otherData = VerifyBuffers(data.substr(0, data.size() - 1) + "!", signature, {KeysOf(set)});
          ASSERT_EQ(otherData.events.size(), 1u);
          EXPECT_EQ(otherData.events[0].verified, 0);
          std::string changed = signature;
          // The last octet of the signature's values, or a base64 digit in the armor's middle.
          const std::size_t at = armor ? changed.find("\n\n") + 10 : changed.size() - 1;
          // The replacement has to differ from what was there: an A becomes B, anything else
          // becomes A, and the exclusive or flips the lowest bit.
          changed[at] = armor ? (changed[at] == 'A' ? 'B' : 'A') : static_cast<char>(changed[at] ^ 0x01);
          WriteFile(home_.File("changed.sig"), changed);
          EXPECT_NE(Gpg("--verify " + home_.QuotedFile("changed.sig") + " " + home_.QuotedFile("data")).exitCode, 0);
          const Decoded otherSignature = VerifyBuffers(data, changed, {KeysOf(set)});
          // Both outcomes count as refusal: damage to the leading fields or the armor can stop the
          // packet from being read at all, while a changed value leaves a readable signature that
          // does not hold.
          EXPECT_TRUE(otherSignature.result != 0 ||
                      (otherSignature.events.size() == 1 && otherSignature.events[0].verified == 0));
        }
      }
    }
  }
}

// ECDSA keys on the curves outside NIST's are the curve table's too, but the
// engine signs on NIST's alone: the others take RNP's road, and gpg and we
// verify what it makes.
TEST_P(MessageSignature, EcdsaOnOtherCurvesIsSignedOnRnpsRoad) {
  struct Curve {
    const char* gnupgName;
    const char* user;
  };
  const Curve curves[] = {
      {"brainpoolP256r1", "Bree <bree@example.org>"},
      {"brainpoolP512r1", "Brin <brin@example.org>"},
      {"secp256k1", "Kay <kay@example.org>"},
  };
  const std::string data = TextData(2000);
  WriteFile(home_.File("data"), data);
  for (const Curve& curve : curves) {
    SCOPED_TRACE(curve.gnupgName);
    // gpg made the key in its own home, so it can verify without an import; only our side needs
    // the exported text.
    const KeySetRef set = Import(GnupgKey(curve.user, curve.gnupgName, "sign"));
    const std::size_t before = EngineSignatureCount();
    const Encoded signature = EncodeBuffer(data, {DetachedSig(), SignWith(FirstKey(set))});
    ASSERT_EQ(signature.result, 0);
    // The encode succeeded while the engine's counter stood still, so the signature came from RNP.
    EXPECT_EQ(EngineSignatureCount(), before) << "the road taken";
    WriteFile(home_.File("data.sig"), signature.data);
    EXPECT_EQ(Gpg("--verify " + home_.QuotedFile("data.sig") + " " + home_.QuotedFile("data")).exitCode, 0)
        << home_.Log();
    const Decoded ours = VerifyBuffers(data, signature.data, {KeysOf(set)});
    EXPECT_EQ(ours.result, 0);
    ASSERT_EQ(ours.events.size(), 1u);
    EXPECT_EQ(ours.events[0].verified, 1);
  }
}

// A DSA key whose generator is 1: its self-certification holds (every r is
// 1), but it proves nothing and RNP will not sign with it.
std::string GeneratorOneKey() {
  // The key is put together octet by octet, as a secret key packet, a user ID and a certification
  // over both. With g = 1 the public value y = g^x is 1 and r = (g^k mod p) mod q is 1 for any k,
  // so the public key says nothing about x.
  Botan::System_RNG rng;
  const Botan::DL_Group known("dsa/jce/1024");
  // p and q stay those of a known good group, so the generator is the only thing wrong with the
  // key.
  const Botan::DL_Group group(known.get_p(), known.get_q(), Botan::BigInt(1));
  const Botan::DSA_PrivateKey key(rng, group, Botan::BigInt::random_integer(rng, 2, known.get_q()));
  // Version 4, four octets of creation time, then 17 for DSA. The same time is used in the
  // certification, so the signature is not older than its key.
  std::string body{4, 0x65, 0x00, 0x00, 0x00, 17};
  // OpenPGP writes an integer as its bit count in two octets, then its octets without leading
  // zeros: the value 1 becomes 00 01 01.
  const auto mpi = [](std::string& out, const Botan::BigInt& value) {
    out += static_cast<char>(value.bits() >> 8);
    out += static_cast<char>(value.bits());
    const std::vector<std::uint8_t> bytes = Botan::BigInt::encode(value);
    out.append(bytes.begin(), bytes.end());
  };
  // The order p, q, g, y is fixed by the format. It enters the fingerprint and the certified data,
  // so another order would describe another key.
  for (const Botan::BigInt* value : {&group.get_p(), &group.get_q(), &group.get_g(), &key.get_y()}) mpi(body, *value);
  const std::string userID = "Mallory <mallory@example.org>";
  // A version 4 fingerprint is SHA-1 over 0x99, the body's length in two octets and the body. The
  // certification hashes the same octets first, which is why input is extended further down and
  // not built again.
  std::string input{static_cast<char>(0x99), static_cast<char>(body.size() >> 8), static_cast<char>(body.size())};
  input += body;
  const auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  sha1->update(input);
  const Botan::secure_vector<std::uint8_t> fingerprint = sha1->final();
  // Creation time, key flags certify and sign; unhashed, the issuer's key ID.
  std::string hashed{5, 2, 0x65, 0x00, 0x00, 0x00, 2, 27, 0x03};
  std::string unhashed{9, 16};
  // The key ID of a version 4 key is the last eight octets of its fingerprint. With the type octet
  // 16 that makes the subpacket length of 9.
  unhashed.append(fingerprint.end() - 8, fingerprint.end());
  // Version 4, type 0x13 (a positive certification), DSA, SHA-256 and the hashed area's length.
  // The nine hashed octets make a head of 15; the length's high octet is a fixed 0, so the area
  // must stay below 256 octets.
  std::string head{4, 0x13, 17, 8, 0, static_cast<char>(hashed.size())};
  head += hashed;
  // The user ID is hashed with 0xB4 and a four-octet length, not with its packet header. Only the
  // lowest length octet is filled in, enough for the 29 characters here.
  input += std::string{static_cast<char>(0xB4), 0, 0, 0, static_cast<char>(userID.size())} + userID + head;
  // The closing trailer repeats the version and gives the length of head alone, 15, without the
  // key and user ID hashed before it.
  input += std::string{4, static_cast<char>(0xFF), 0, 0, 0, static_cast<char>(head.size())};
  const auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
  sha256->update(input);
  const Botan::secure_vector<std::uint8_t> digest = sha256->final();
  // Raw makes the signer take the digest as it is, without hashing again. IEEE_1363 returns r and
  // s side by side at equal width, so the result can be cut in half below.
  Botan::PK_Signer signer(key, rng, "Raw", Botan::IEEE_1363);
  const std::vector<std::uint8_t> rs = signer.sign_message(digest.data(), digest.size(), rng);
  // The digest's first two octets come between the unhashed area and the values; readers use them
  // as a quick check.
  std::string signature = head + std::string{0, static_cast<char>(unhashed.size())} + unhashed +
                          std::string(digest.begin(), digest.begin() + 2);
  mpi(signature, Botan::BigInt(rs.data(), rs.size() / 2));
  mpi(signature, Botan::BigInt(rs.data() + rs.size() / 2, rs.size() / 2));
  // The zero octet says that the secret part is not encrypted, so this key is used with an empty
  // passphrase below.
  std::string secret = body + std::string(1, '\0');
  std::string x;
  mpi(x, key.get_x());
  // Unencrypted secret values end with the sum of their octets modulo 65536, length octets
  // included; the two casts keep just the low 16 bits.
  unsigned sum = 0;
  for (const char c : x) sum += static_cast<std::uint8_t>(c);
  secret += x + std::string{static_cast<char>(sum >> 8), static_cast<char>(sum)};
  const auto packet = [](int tag, const std::string& packetBody) {
    std::string out{static_cast<char>(0xC0 | tag)};
    // A body of 200 octets is written as 192, 8, since 200 - 192 = 8. The two-octet form reaches
    // 8383, more than any packet here needs.
    if (packetBody.size() < 192) {
      out += static_cast<char>(packetBody.size());
    } else {
      out += static_cast<char>(((packetBody.size() - 192) >> 8) + 192);
      out += static_cast<char>(packetBody.size() - 192);
    }
    return out + packetBody;
  };
  // Order matters: the certification belongs to the user ID directly before it, and that to the
  // key at the start.
  return packet(5, secret) + packet(13, userID) + packet(2, signature);
}

// Each case runs on both roads, to a buffer and to a file. The two must give the same code and
// leave neither a block nor a file.
TEST_P(MessageSignature, FailuresAreRnpsOnBothRoadsAndWriteNothing) {
  const std::string cannotSign = GnupgKey("Cora <cora@example.org>", "ed25519", "cert");
  // Made as if in 2020 with one year to live, the key has run out by the real clock that the
  // signing uses.
  const std::string expired =
      GnupgKey("Ezra <ezra@example.org>", "ed25519", "sign", "1y", "--faked-system-time 20200101T000000");
  GnupgKey("Rex <rex@example.org>", "ed25519", "sign");
  const std::string revocation = home_.Dir() + "/openpgp-revocs.d/" + Fingerprints("rex@example.org").at(0) + ".rev";
  std::string certificate = TestGnupg::ReadFile(revocation);
  // gpg stores the prepared revocation with a colon before the armor heading, so that nobody
  // imports it by accident. Without the colon it is an ordinary certificate. Were the colon
  // absent, find would give npos and replace would throw.
  certificate.replace(certificate.find(":-----BEGIN"), 1, "");
  ASSERT_EQ(TestGnupg::WriteTo(home_.Gpg("--import"), certificate), 0) << home_.Log();
  // Exported only after the revocation was imported, so that the text carries it.
  const std::string revoked = ExportSecret("rex@example.org");
  // gpg refuses what RNP refuses here.
  WriteFile(home_.File("data"), "data");
  for (const char* user : {"cora@example.org", "ezra@example.org", "rex@example.org"}) {
    EXPECT_NE(Gpg(std::string("--yes --local-user ") + user + " --detach-sign " + home_.QuotedFile("data")).exitCode,
              0)
        << user;
  }

  const KeySetRef dsa = ImportFile(KeyTesting::kDsaElGamal);
  struct Case {
    const char* name;
    KeySetRef keys;
    std::optional<std::string> passphrase;  // none: the signer has none
    SdkError expected;
    // Zero fits a signing refused before the key's numbers are looked at, as a wrong passphrase
    // is.
    std::size_t materialChecks = 0;  // on the engine's road
  };
  const std::vector<Case> cases = {
      {"wrong passphrase", dsa, "wrong", kPGPError_BadPassphrase},
      {"empty passphrase", dsa, "", kPGPError_BadPassphrase},
      {"no passphrase", dsa, std::nullopt, kPGPError_BadPassphrase},
      {"passphrase with a NUL", dsa, std::string("x\0y", 3), kPGPError_BadPassphrase},
      {"RSA, wrong passphrase", ImportFile(KeyTesting::kRsaSecret), "wrong", kPGPError_BadPassphrase},
      {"public key only", ImportFile(KeyTesting::kRsa), kPassphrase, kPGPError_SecretKeyNotFound},
      {"a key that only certifies", Import(cannotSign), kPassphrase, kPGPError_KeyCannotSign},
      {"expired", Import(expired), kPassphrase, kPGPError_KeyExpired},
      {"revoked", Import(revoked), kPassphrase, kPGPError_KeyRevoked},
      {"DSA with generator 1", Import(GeneratorOneKey()), "", kPGPError_KeyUnusable, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const KeyObjRef signer = FirstKey(test.keys);
    ASSERT_NE(signer, nullptr);
    const auto signWith = [&] {
      // SignWith passes the length along with the octets, so the passphrase with a NUL arrives as
      // three octets and the empty one as a real, empty passphrase.
      return test.passphrase ? SignWith(signer, *test.passphrase) : SignWithoutPassphrase(signer);
    };
    for (const bool rnp : {true, false}) {
      SCOPED_TRACE(rnp ? "RNP's road" : "the engine's road");
      // The guard is set only in the first pass and destroyed at that pass's end, so the second
      // one runs on the engine's road.
      std::optional<RnpSignsOnly> road;
      if (rnp) road.emplace();
      const std::size_t before = EngineSignatureCount();
      const std::size_t checks = KeyMaterialCheckCount();
      const Encoded buffer = EncodeBuffer("data", {DetachedSig(), signWith()});
      EXPECT_EQ(buffer.result, test.expected);
      EXPECT_TRUE(buffer.data.empty());
      std::filesystem::remove(home_.File("out.sig"));
      // The file encode is held against the buffer's result, so both kinds of output must fail
      // with the same code.
      EXPECT_EQ(Encode({InBuffer("data"), OutFile(home_.File("out.sig")), DetachedSig(), signWith(), Armor()}),
                buffer.result);
      EXPECT_FALSE(std::filesystem::exists(home_.File("out.sig"))) << "a file was written";
      EXPECT_EQ(EngineSignatureCount(), before);
      // Material that fails is checked again each time, never remembered.
      EXPECT_EQ(KeyMaterialCheckCount() - checks, rnp ? 0 : 2 * test.materialChecks);
    }
  }
}

// What the engine's road reads and writes itself fails as RNP's does.
TEST_P(MessageSignature, InputAndOutputFailuresAreRnpsOnBothRoads) {
  const KeyObjRef signer = FirstKey(ImportFile(KeyTesting::kDsaElGamal));
  WriteFile(home_.File("data"), TextData(5000));
  std::filesystem::create_directory(home_.File("folder"));
  struct Case {
    const char* name;
    // The encode is kept as a function and not run while the table is built, because it must run
    // once under each road.
    std::function<SdkError()> encode;
    SdkError expected;
    bool signedByEngine;  // the engine's road made the signature (an output refused only at its end)
  };
  // The flag tells when a failure is noticed. A missing input or an output that cannot be opened
  // is refused before signing, so it is false; the 100-octet limit shows only once the armored
  // signature exists, so the engine has counted one by then.
  const std::vector<Case> cases = {
      {"empty input, as good as any", [&] { return EncodeBuffer("", {DetachedSig(), SignWith(signer)}).result; }, 0,
       true},
      {"input file missing",
       [&] {
         return Encode({InFile(home_.File("missing")), OutFile(home_.File("out.sig")), DetachedSig(), SignWith(signer)});
       },
       TarnwickEngine::kPGPError_FileOpenFailed, false},
      {"output over the buffer's maximum",
       [&] { return EncodeBuffer(TextData(5000), {DetachedSig(), SignWith(signer), Armor()}, 100).result; },
       TarnwickEngine::kPGPError_OutputTooLarge, true},
      {"output in a missing folder",
       [&] {
         return Encode({InFile(home_.File("data")), OutFile(home_.File("missing/out.sig")), DetachedSig(),
                        SignWith(signer)});
       },
       TarnwickEngine::kPGPError_FileWriteFailed, false},
      {"output is a folder",
       [&] { return Encode({InFile(home_.File("data")), OutFile(home_.File("folder")), DetachedSig(), SignWith(signer)}); },
       TarnwickEngine::kPGPError_FileWriteFailed, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const bool rnp : {true, false}) {
      SCOPED_TRACE(rnp ? "RNP's road" : "the engine's road");
      std::optional<RnpSignsOnly> road;
      if (rnp) road.emplace();
      const std::size_t before = EngineSignatureCount();
      EXPECT_EQ(test.encode(), test.expected);
      // On RNP's road the engine's counter must not move, even where the encode succeeds.
      EXPECT_EQ(EngineSignatureCount() - before, !rnp && test.signedByEngine ? 1u : 0u);
      EXPECT_FALSE(std::filesystem::exists(home_.File("out.sig")));
    }
  }
}

// The first signature by a key counts one check of its material, later ones none, even though each
// round imports the key anew. What is remembered therefore outlives the key set that was used.
TEST_P(MessageSignature, AKeysMaterialIsCheckedOnceAndThenOnlyItsSecretAgainstIt) {
  const std::string key = GnupgKey("Fern <fern@example.org>", "dsa1024", "sign");
  GiveGnupg(key);
  const std::string data = TextData(3000);
  // The counter is not reset between tests, so only differences are compared. The key was made in
  // this test, so no earlier signing can have had it checked.
  std::size_t checks = KeyMaterialCheckCount();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // A new import each time, as the component makes one for every call.
    const KeySetRef set = Import(key);
    const Encoded signature = EncodeBuffer(data, {DetachedSig(), SignWith(FirstKey(set)), Armor()});
    ASSERT_EQ(signature.result, 0);
    EXPECT_EQ(KeyMaterialCheckCount() - checks, round == 0 ? 1u : 0u);
    // The baseline moves on every round, so a check in a later round cannot hide behind the first.
    checks = KeyMaterialCheckCount();
    WriteFile(home_.File("data"), data);
    WriteFile(home_.File("data.sig"), signature.data);
    EXPECT_EQ(Gpg("--verify " + home_.QuotedFile("data.sig") + " " + home_.QuotedFile("data")).exitCode, 0)
        << home_.Log();
  }
}

INSTANTIATE_TEST_SUITE_P(SdkLibrary, MessageSignature, ::testing::Values(Generation::KeySet), GenerationParamName);

}  // namespace
}  // namespace MessageTesting
