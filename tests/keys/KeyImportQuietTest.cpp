// Key import says nothing on the program's standard error: every form of
// key data GnuPG writes or reads imports without a word, and every damaged,
// cut or foreign input fails with its code, found before RNP would print its
// own diagnostics. Rows marked loud still reach RNP, which prints; the row
// names what it prints, and only the code is checked there.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "tests/support/Gnupg.h"
#include "tests/support/PacketWalk.h"
#include "tests/support/engine/KeyTest.h"
#include "tests/support/engine/StderrCapture.h"

namespace KeyTesting {
namespace {

using SdkAbi::KeySetRef;
using SdkAbi::SdkError;
namespace Codes = TarnwickEngine;

// Packets of binary key data, and the ways of framing them again.
struct Packet {
  int tag;
  std::string body;
};

std::vector<Packet> Split(const std::string& binary) {
  std::vector<Packet> packets;
  const std::size_t end = TestSupport::ForEachPacket(binary, [&](int tag, std::size_t at, std::size_t length) {
    packets.push_back({tag, binary.substr(at, length)});
  });
  EXPECT_EQ(end, binary.size());
  return packets;
}

std::string BigEndian(std::size_t value, int octets) {
  std::string out;
  for (int i = octets - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Old format with the shortest length that holds the body.
std::string OldFormat(const Packet& packet) {
  const int type = packet.body.size() < 0x100 ? 0 : packet.body.size() < 0x10000 ? 1 : 2;
  return static_cast<char>(0x80 | (packet.tag << 2) | type) + BigEndian(packet.body.size(), 1 << type) +
         packet.body;
}

// New format with a five-octet length (octets 5) or the shortest of one and
// two octets that holds the length (octets 1 or 2).
std::string NewFormat(const Packet& packet, int octets) {
  std::string header(1, static_cast<char>(0xC0 | packet.tag));
  const std::size_t length = packet.body.size();
  if (length < 192 && octets <= 2) {
    header += static_cast<char>(length);
  } else if (octets <= 2 && length < 8384) {
    header += static_cast<char>(((length - 192) >> 8) + 192);
    header += static_cast<char>((length - 192) & 0xFF);
  } else {
    header += '\xFF';
    header += BigEndian(length, 4);
  }
  return header + packet.body;
}

template <class Frame>
std::string Join(const std::vector<Packet>& packets, Frame frame) {
  std::string out;
  for (const Packet& packet : packets) out += frame(packet);
  return out;
}

std::string Joined(const std::vector<Packet>& packets) { return Join(packets, OldFormat); }

const Packet kMarker{10, "PGP"};
const Packet kTrust{12, std::string("\x00\x00", 2)};

std::string Flipped(std::string data, std::size_t at) {
  data.at(at) = static_cast<char>(data.at(at) ^ 0x10);
  return data;
}

std::string Changed(std::string data, std::size_t at, std::uint8_t value) {
  data.at(at) = static_cast<char>(value);
  return data;
}

// Armored text, line by line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::string Text(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The index of the first line starting with prefix.
std::size_t LineAt(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return i;
  }
  return lines.size();
}

bool IsCrcLine(const std::string& line) { return line.size() == 5 && line[0] == '='; }

std::string WithoutCrcLine(const std::string& armored) {
  std::vector<std::string> lines;
  for (const std::string& line : LinesOf(armored)) {
    if (!IsCrcLine(line)) lines.push_back(line);
  }
  return Text(lines);
}

// The armored text with line i of the base64 (0: the first) changed by change.
template <class Change>
std::string ChangedBodyLine(const std::string& armored, std::size_t i, Change change) {
  std::vector<std::string> lines = LinesOf(armored);
  const std::size_t first = LineAt(lines, "-----BEGIN") + 2;  // after the blank line
  change(lines.at(first + i));
  return Text(lines);
}

class KeyImportQuiet : public KeyTest {
 protected:
  struct Imported {
    SdkError result = 0;
    std::set<std::string> fingerprints;
    std::string printed;
  };

  Imported ImportQuietly(const std::string& data) {
    Imported imported;
    KeySetRef set = reinterpret_cast<KeySetRef>(1);
    {
      StderrCapture capture;
      imported.result = TryImport(data, &set);
      imported.printed = capture.Text();
    }
    if (imported.result == 0) {
      for (SdkAbi::KeyObjRef key : OrderedKeys(set)) imported.fingerprints.insert(FingerprintHex(key));
    } else {
      EXPECT_EQ(set, nullptr);
    }
    return imported;
  }

  // An input and the primary keys it holds.
  struct Form {
    const char* name;
    std::string data;
    std::set<std::string> fingerprints;
    bool gnupgImports = true;  // false where GnuPG refuses what is read here
  };
  std::vector<Form> ReadableForms() const;

  // An input that is refused, and how.
  struct Damage {
    const char* name;
    std::string data;
    SdkError expected;
    const char* loud = nullptr;  // what RNP still prints
    bool gnupgRefuses = true;    // false where GnuPG imports it
  };
  std::vector<Damage> Damages() const;
};
ENGINE_TEST_ON_BOTH_LIBRARIES(KeyImportQuiet);

std::vector<KeyImportQuiet::Form> KeyImportQuiet::ReadableForms() const {
  const std::string rsa = ReadKeyFile(kRsa.file);
  const std::string expired = ReadKeyFile(kExpired.file);  // its base64 ends in padding
  const std::string alice = ReadKeyFile(kDsaElGamalPublic.file);
  const std::string carol = ReadKeyFile(kEd25519.file);
  const std::vector<Packet> alicePackets = Split(alice);
  std::vector<std::string> withHeaders = LinesOf(rsa);
  withHeaders.insert(withHeaders.begin() + 1, {"Version: GnuPG v2", "Comment: Bob's key", "Charset: UTF-8"});
  std::vector<std::string> noBlankLine = LinesOf(rsa);
  noBlankLine.erase(noBlankLine.begin() + 1);
  std::vector<Packet> trusted;
  for (const Packet& packet : alicePackets) {
    trusted.push_back(packet);
    trusted.push_back(kTrust);
  }
  const std::vector<Packet> marked = {kMarker, alicePackets[0], alicePackets[1], alicePackets[2], kMarker,
                                      alicePackets[3], alicePackets[4], kMarker};
  const std::set<std::string> bob{kRsa.fingerprint};
  const std::set<std::string> dave{kExpired.fingerprint};
  const std::set<std::string> both{kDsaElGamal.fingerprint, kEd25519.fingerprint};
  return {
      {"armored with a CRC line", rsa, bob},
      {"armored without a CRC line", WithoutCrcLine(expired), dave},
      {"armored with header lines", Text(withHeaders), bob},
      {"armored with no blank line before the base64", Text(noBlankLine), bob},
      {"armored with CR LF line ends", Text(LinesOf(rsa), "\r\n"), bob},
      {"armored after a letter and before a signature", "Hello,\n\nhere is my key:\n\n" + rsa + "\n-- \nBob\n\n\n",
       bob},
      {"two armored blocks with text between", rsa + "\nand the expired one:\n" + expired,
       {kRsa.fingerprint, kExpired.fingerprint}},
      {"binary, old-format lengths", alice + carol, both},
      {"binary, one- and two-octet new-format lengths",
       Join(alicePackets, [](const Packet& p) { return NewFormat(p, 2); }) + carol, both},
      {"binary, five-octet new-format lengths", Join(alicePackets, [](const Packet& p) { return NewFormat(p, 5); }),
       {kDsaElGamal.fingerprint}},
      {"binary with marker packets before, inside and after", Joined(marked), {kDsaElGamal.fingerprint}},
      {"binary with a new-format marker packet after", alice + NewFormat(kMarker, 1), {kDsaElGamal.fingerprint}},
      {"binary with trust packets after each packet", Joined(trusted), {kDsaElGamal.fingerprint}},
      {"armored, then binary", rsa + alice, bob},
  };
}

std::vector<KeyImportQuiet::Damage> KeyImportQuiet::Damages() const {
  const std::string rsa = ReadKeyFile(kRsa.file);
  const std::string rita = ReadKeyFile(kRsaSecret.file);
  const std::string alice = ReadKeyFile(kDsaElGamalPublic.file);
  const std::vector<Packet> alicePackets = Split(alice);
  const std::vector<std::string> rsaLines = LinesOf(rsa);
  std::vector<std::string> badCrc = rsaLines;
  for (std::string& line : badCrc) {
    if (IsCrcLine(line)) line[1] = line[1] == 'A' ? 'B' : 'A';
  }
  std::vector<std::string> wrongEnd = rsaLines;
  wrongEnd[LineAt(wrongEnd, "-----END")] = "-----END PGP PRIVATE KEY BLOCK-----";
  std::string partial = NewFormat(alicePackets[0], 5);
  partial[1] = '\xE9';  // a partial length of 512 octets for a 418-octet key packet
  const std::string marker = OldFormat(kMarker);
  const std::size_t keyEnd = OldFormat(alicePackets[0]).size();
  const std::size_t subKeyAt = Joined({alicePackets[0], alicePackets[1], alicePackets[2]}).size();
  const std::size_t signatureAt = Joined({alicePackets[0], alicePackets[1]}).size() + 2;  // its body
  const std::string carol = ReadKeyFile(kEd25519.file);
  const std::size_t carolOidEnd = 2 + 6 + 9;  // header, version to OID length, the OID's last octet
  const std::size_t bindingMpiAt = alice.size() - 10;  // inside the subkey binding's last MPI
  const std::size_t userIdAt = OldFormat(alicePackets[0]).size() + 2;  // its body
  // Frank's unprotected Ed25519 secret starts at octet 54 of the text's
  // packets: base64 character 24 of its second line is in octet 66.
  const std::string frankChanged = WithoutCrcLine(
      ChangedBodyLine(ReadKeyFile(kUnprotected.file), 1, [](std::string& line) { line[24] = line[24] == 'A' ? 'B' : 'A'; }));

  return {
      {"empty", "", Codes::kPGPError_EmptyInput},
      {"only whitespace", " \n\t\r\n  \n", Codes::kPGPError_NotKeyData},
      {"plain text", "this is not a key\n", Codes::kPGPError_NotKeyData},
      {"an armor line and junk",
       "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nnot a key\n-----END PGP PUBLIC KEY BLOCK-----\n",
       Codes::kPGPError_NotKeyData},
      {"an empty armored block", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n-----END PGP PUBLIC KEY BLOCK-----\n",
       Codes::kPGPError_NotKeyData},
      {"armored text cut in half", rsa.substr(0, rsa.size() / 2), Codes::kPGPError_NotKeyData},
      {"armored text cut before its END line", rsa.substr(0, rsa.find("-----END")), Codes::kPGPError_NotKeyData,
       nullptr, false},
      {"armored text missing a line of base64", ChangedBodyLine(rsa, 3, [](std::string& line) { line.clear(); }),
       Codes::kPGPError_NotKeyData},
      {"armored text with a CRC that does not match", Text(badCrc), Codes::kPGPError_NotKeyData},
      {"armored text with a character outside base64",
       ChangedBodyLine(rsa, 2, [](std::string& line) { line[10] = '*'; }), Codes::kPGPError_NotKeyData},
      {"armored text with padding inside the base64",
       ChangedBodyLine(rsa, 2, [](std::string& line) { line.replace(60, 4, "AA=="); }), Codes::kPGPError_NotKeyData},
      {"armored text whose END line names another block", Text(wrongEnd), Codes::kPGPError_NotKeyData, nullptr,
       false},
      {"armored text, a flipped character in the base64",
       ChangedBodyLine(rita, 5, [](std::string& line) { line[7] = line[7] == 'A' ? 'B' : 'A'; }),
       Codes::kPGPError_NotKeyData},
      {"an armored message", "-----BEGIN PGP MESSAGE-----\n\nowGbwMvMwCF2NFnmRWV+\n-----END PGP MESSAGE-----\n",
       Codes::kPGPError_NotKeyData},
      {"random bytes", std::string("\x8F\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 9) + std::string(200, '\x5A'),
       Codes::kPGPError_NotKeyData},
      {"binary cut inside the subkey", alice.substr(0, alice.size() - 150), Codes::kPGPError_NotKeyData},
      {"binary cut inside a length", alice.substr(0, keyEnd + 1), Codes::kPGPError_NotKeyData},
      {"binary with a byte after the last packet", alice + "\n", Codes::kPGPError_NotKeyData},
      {"binary with a partial length", partial + alice.substr(keyEnd), Codes::kPGPError_NotKeyData},
      {"binary with an indeterminate length", "\x9B" + alice.substr(3), Codes::kPGPError_NotKeyData},
      {"a signature first", Joined({alicePackets[2], alicePackets[0]}), Codes::kPGPError_NotKeyData},
      {"a user ID first", Joined({alicePackets[1], alicePackets[0]}), Codes::kPGPError_NotKeyData},
      {"a subkey alone", Joined({alicePackets[3], alicePackets[4]}), Codes::kPGPError_NotKeyData},
      {"only a marker packet", marker, Codes::kPGPError_NotKeyData},
      {"a user ID after the subkey", Joined({alicePackets[0], alicePackets[3], alicePackets[4], alicePackets[1]}),
       Codes::kPGPError_NotKeyData},
      {"a literal data packet after the key", alice + OldFormat({11, std::string("b\0\0\0\0\0", 6)}),
       Codes::kPGPError_NotKeyData, nullptr, false},
      {"a flipped key packet version", Flipped(alice, 3), Codes::kPGPError_NotKeyData},
      {"an unknown key algorithm", Changed(alice, 3 + 5, 0x64), Codes::kPGPError_NotKeyData},
      {"a DSA key read as RSA, octets left over", Changed(alice, 3 + 5, 1), Codes::kPGPError_NotKeyData},
      {"a key on an unknown curve", Flipped(carol, carolOidEnd), Codes::kPGPError_NotKeyData},
      {"a key MPI longer than the packet", Changed(alice, 3 + 6, 0xFF), Codes::kPGPError_NotKeyData},
      {"a flipped signature version", Flipped(alice, signatureAt), Codes::kPGPError_NotKeyData},
      {"a signature's hashed area past its end", Changed(alice, signatureAt + 4, 0xFF), Codes::kPGPError_NotKeyData},
      {"a signature subpacket past its area", Changed(alice, signatureAt + 6, 0xFE), Codes::kPGPError_NotKeyData},
      {"a signature of an unknown algorithm", Changed(alice, signatureAt + 2, 0x64), Codes::kPGPError_NotKeyData},
      // GnuPG takes the public key from it.
      {"an unprotected secret that fails its checksum", frankChanged, Codes::kPGPError_NotKeyData, nullptr, false},
      // Both read as keys: a signature that does not verify leaves its user
      // ID or subkey without a valid self-signature. RNP says so for a hash
      // that does not match the signature's first two octets of it.
      {"a flipped octet in the subkey binding's signature", Flipped(alice, bindingMpiAt), 0, nullptr, false},
      {"a flipped octet in the user ID", Flipped(alice, userIdAt + 3), 0, "wrong lbits"},
      {"a flipped subkey packet version", Flipped(alice, subKeyAt + 3), Codes::kPGPError_NotKeyData},
  };
}

TEST_P(KeyImportQuiet, EveryFormOfKeyDataImportsWithoutAWord) {
  for (const Form& form : ReadableForms()) {
    SCOPED_TRACE(form.name);
    const Imported imported = ImportQuietly(form.data);
    EXPECT_EQ(imported.result, 0);
    EXPECT_EQ(imported.fingerprints, form.fingerprints);
    EXPECT_EQ(imported.printed, "");
  }
}

TEST_P(KeyImportQuiet, DamagedKeyDataFailsWithItsCodeWithoutAWord) {
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.name);
    const Imported imported = ImportQuietly(damage.data);
    EXPECT_EQ(imported.result, damage.expected);
    if (damage.loud == nullptr) {
      EXPECT_EQ(imported.printed, "");
    }
  }
}

// GnuPG takes the same inputs as keys and refuses the same damage, but where
// a row says otherwise; and what it exports, public and secret, armored or
// not, imports here without a word.
TEST_P(KeyImportQuiet, GnupgAgrees) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg, gpgconf or gpg-agent is not on PATH";
  // GnuPG's exit code says nothing of inputs without keys: what it lists does.
  const auto gnupgImports = [](const std::string& data) {
    const TestGnupg::Home home("import-quiet");
    if (!home.Ready()) return false;
    TestGnupg::WriteTo(home.Gpg("--import"), data);
    const auto listed = TestGnupg::ReadFrom(home.Gpg("--with-colons --list-keys"));
    return listed.exitCode == 0 && !TestGnupg::Records(listed.output, "pub").empty();
  };
  for (const Form& form : ReadableForms()) {
    SCOPED_TRACE(form.name);
    EXPECT_EQ(gnupgImports(form.data), form.gnupgImports);
  }
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.name);
    if (damage.expected == Codes::kPGPError_EmptyInput) continue;
    EXPECT_NE(gnupgImports(damage.data), damage.gnupgRefuses);
  }

  const TestGnupg::Home home("import-quiet-export");
  ASSERT_TRUE(home.Ready());
  for (const TestKey* key : {&kDsaElGamal, &kEd25519, &kUnprotected}) {
    ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--import"), ReadKeyFile(key->file)), 0)
        << home.Log();
  }
  const std::string all = std::string(kDsaElGamal.fingerprint) + " " + kEd25519.fingerprint + " " +
                          kUnprotected.fingerprint;
  const std::set<std::string> expected{kDsaElGamal.fingerprint, kEd25519.fingerprint, kUnprotected.fingerprint};
  for (const char* exporting : {"--export", "--armor --export", "--export-secret-keys", "--armor --export-secret-keys"}) {
    SCOPED_TRACE(exporting);
    const auto exported = TestGnupg::ReadFrom(home.WithPassphrase(kPassphrase, std::string(exporting) + " " + all));
    ASSERT_EQ(exported.exitCode, 0) << home.Log();
    const Imported imported = ImportQuietly(exported.output);
    EXPECT_EQ(imported.result, 0);
    EXPECT_EQ(imported.fingerprints, expected);
    EXPECT_EQ(imported.printed, "");
  }
}

}  // namespace
}  // namespace KeyTesting
