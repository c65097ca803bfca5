// Exporting key sets through both libraries: binary and armored, public and
// secret, re-imported here and read by GnuPG; the output options' rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "tests/support/engine/KeyTest.h"
#include "tests/support/Gnupg.h"

namespace KeyTesting {
namespace {

using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::OptionListEnd;
using SdkAbi::OptionListRef;
using SdkAbi::SdkError;

constexpr const char* kBanner = "Tarnwick Test 1.0";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && written;
}

class KeyExportTest : public KeyTest {
 protected:
  std::set<std::string> Fingerprints(KeySetRef set) {
    std::set<std::string> fingerprints;
    for (KeyObjRef key : OrderedKeys(set)) fingerprints.insert(FingerprintHex(key));
    return fingerprints;
  }
};
ENGINE_TEST_ON_BOTH_LIBRARIES(KeyExportTest);

// What goes out comes back in: the same keys and subkeys, secret only when
// secret keys were asked for and there were some.
TEST_P(KeyExportTest, ExportsReimportAsTheSameKeys) {
  const std::string data = ReadKeyFile(kDsaElGamal.file) + ReadKeyFile(kRsa.file) + ReadKeyFile(kUnprotected.file);
  const KeySetRef set = Import(data);
  for (bool privateKeys : {false, true}) {
    for (bool armor : {false, true}) {
      SCOPED_TRACE(std::string(privateKeys ? "private" : "public") + (armor ? " armored" : " binary"));
      const std::string exported = Export(set, {.privateKeys = privateKeys, .armor = armor, .version = kBanner});
      ASSERT_FALSE(exported.empty());
      if (armor) {
        EXPECT_EQ(exported.rfind(privateKeys ? "-----BEGIN PGP PRIVATE KEY BLOCK-----\n"
                                             : "-----BEGIN PGP PUBLIC KEY BLOCK-----\n",
                                 0),
                  0u);
      } else {
        // A secret-key or public-key packet, old or new format.
        const auto tag = static_cast<std::uint8_t>(exported[0]);
        EXPECT_NE(tag & 0x80, 0);
        const int packet = (tag & 0x40) != 0 ? tag & 0x3F : (tag >> 2) & 0x0F;
        EXPECT_TRUE(packet == 5 || packet == 6) << packet;
      }
      const KeySetRef again = Import(exported);
      EXPECT_EQ(Fingerprints(again), Fingerprints(set));
      for (KeyObjRef key : OrderedKeys(again)) {
        const std::string fingerprint = FingerprintHex(key);
        const bool secretBefore = fingerprint != kRsa.fingerprint;
        EXPECT_EQ(Flag(key, kIsSecret), privateKeys && secretBefore) << fingerprint;
        EXPECT_EQ(SubKeysOf(again, key).size(), fingerprint == kUnprotected.fingerprint ? 0u : 1u);
      }
    }
  }
}

// Without an armor option the export is armored; only an explicit "no"
// gives binary. Either form, and binary key files stored before, import.
TEST_P(KeyExportTest, ArmorIsTheDefault) {
  const KeySetRef set = Import(ReadKeyFile(kDsaElGamal.file) + ReadKeyFile(kRsa.file));
  struct Case {
    const char* name;
    KeyTest::ExportRequest request;
    const char* start;  // null: binary
  };
  const Case cases[] = {
      {"no option, public", {.giveArmorOption = false}, "-----BEGIN PGP PUBLIC KEY BLOCK-----\n"},
      {"no option, private", {.privateKeys = true, .giveArmorOption = false}, "-----BEGIN PGP PRIVATE KEY BLOCK-----\n"},
      {"no option, banner", {.version = kBanner, .giveArmorOption = false},
       "-----BEGIN PGP PUBLIC KEY BLOCK-----\nVersion: Tarnwick Test 1.0\n"},
      {"armor off", {.armor = false}, nullptr},
      {"armor on", {.armor = true}, "-----BEGIN PGP PUBLIC KEY BLOCK-----\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string exported = Export(set, test.request);
    ASSERT_FALSE(exported.empty());
    if (test.start != nullptr) {
      EXPECT_EQ(exported.rfind(test.start, 0), 0u) << exported.substr(0, 80);
    } else {
      EXPECT_NE(static_cast<std::uint8_t>(exported[0]) & 0x80, 0) << "not a binary packet";
    }
    EXPECT_EQ(Fingerprints(Import(exported)), Fingerprints(set));
  }
  const KeySetRef stored = Import(ReadKeyFile(kDsaElGamalPublic.file));
  ASSERT_NE(static_cast<std::uint8_t>(ReadKeyFile(kDsaElGamalPublic.file).at(0)) & 0x80, 0);
  EXPECT_EQ(FingerprintHex(FirstKey(stored)), kDsaElGamalPublic.fingerprint);
}

// RFC 4880 armor: header lines, 64-column base64, checksum, end line.
TEST_P(KeyExportTest, ArmorCarriesTheVersionBanner) {
  const KeySetRef set = ImportFile(kDsaElGamal);
  struct Case {
    const char* version;
    const char* header;  // null: no header line
  };
  const Case cases[] = {
      {kBanner, "Version: Tarnwick Test 1.0"},
      {"two\nlines\r", "Version: two lines "},
      {nullptr, nullptr},
  };
  for (const Case& test : cases) {
    const auto lines = Lines(Export(set, {.privateKeys = true, .armor = true, .version = test.version}));
    ASSERT_GE(lines.size(), 5u);
    std::size_t at = 0;
    EXPECT_EQ(lines[at++], "-----BEGIN PGP PRIVATE KEY BLOCK-----");
    if (test.header != nullptr) { EXPECT_EQ(lines[at++], test.header); }
    EXPECT_EQ(lines[at++], "") << "the blank line after the headers";
    const std::size_t end = lines.size() - 1;
    EXPECT_EQ(lines[end], "-----END PGP PRIVATE KEY BLOCK-----");
    EXPECT_EQ(lines[end - 1].size(), 5u);
    EXPECT_EQ(lines[end - 1][0], '=');
    for (std::size_t line = at; line + 2 < end; ++line) EXPECT_EQ(lines[line].size(), 64u) << line;
    EXPECT_LE(lines[end - 2].size(), 64u);
  }
}

// GnuPG takes what the engine exports: its dearmoring (which checks the
// checksum) gives back the binary export, and it imports the keys, secret
// parts with their passphrase, as valid keys.
TEST_P(KeyExportTest, GnupgReadsTheExports) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg is not on PATH";
  const KeySetRef set = Import(ReadKeyFile(kDsaElGamal.file) + ReadKeyFile(kUnprotected.file));
  const std::string binary = Export(set, {.privateKeys = true});
  const std::string armored = Export(set, {.privateKeys = true, .armor = true, .version = kBanner});

  const TestGnupg::Home home("key-export");
  ASSERT_TRUE(home.Ready());
  ASSERT_TRUE(WriteFile(home.File("keys.asc"), armored));
  ASSERT_TRUE(TestGnupg::Run(home.Gpg("--output " + home.QuotedFile("keys.gpg") + " --dearmor " +
                                      home.QuotedFile("keys.asc"))))
      << home.Log();
  EXPECT_EQ(TestGnupg::ReadFile(home.File("keys.gpg")), binary);

  ASSERT_EQ(TestGnupg::WriteTo(home.WithPassphrase(kPassphrase, "--import"), armored), 0) << home.Log();
  const auto listed = TestGnupg::ReadFrom(home.Gpg("--with-colons --fixed-list-mode --list-secret-keys"));
  const auto secrets = TestGnupg::Records(listed.output, "sec");
  const auto subKeys = TestGnupg::Records(listed.output, "ssb");
  std::set<std::string> fingerprints;
  for (const auto& fpr : TestGnupg::Records(listed.output, "fpr")) fingerprints.insert(fpr[9]);
  EXPECT_EQ(secrets.size(), 2u) << listed.output;
  EXPECT_EQ(subKeys.size(), 1u) << listed.output;
  for (const auto& record : secrets) EXPECT_NE(record[1], "i") << "an invalid key";
  EXPECT_TRUE(fingerprints.count(kDsaElGamal.fingerprint) == 1 && fingerprints.count(kUnprotected.fingerprint) == 1)
      << listed.output;
  for (const auto& uid : TestGnupg::Records(listed.output, "uid")) EXPECT_NE(uid[1], "i") << uid[9];
}

TEST_P(KeyExportTest, PublicExportOfSecretKeysHoldsNoSecret) {
  const KeySetRef set = ImportFile(kUnprotected);
  const std::string exported = Export(set, {.armor = true});
  EXPECT_EQ(exported.rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u);
  EXPECT_FALSE(Flag(FirstKey(Import(exported)), kIsSecret));
  // Asking for secret keys of public keys gives the public keys.
  const KeySetRef publicSet = ImportFile(kRsa);
  const std::string fromPublic = Export(publicSet, {.privateKeys = true, .armor = true});
  EXPECT_EQ(fromPublic.rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u);
}

TEST_P(KeyExportTest, EmptySetExportsNothing) {
  KeySetRef set = nullptr;
  ASSERT_EQ(sdk().PGPNewKeySet(context(), &set), 0);
  AtEnd([this, set] { EXPECT_EQ(sdk().PGPFreeKeySet(set), 0); });
  std::string exported = "x";
  EXPECT_EQ(TryExport(set, {}, &exported), 0);
  EXPECT_TRUE(exported.empty());
}

// The output must fit the size allowed; without an output, or without a set
// (PGPExport), nothing is made; a single-list call needs the closing list.
TEST_P(KeyExportTest, OutputRules) {
  const KeySetRef set = ImportFile(kRsa);
  const std::size_t size = Export(set, {.giveArmorOption = false}).size();
  const auto exportWith = [&](OptionListRef options) {
    if (KeySets()) return sdk().PGPExportKeySet(set, options, OptionListEnd());
    sdk().PGPAppendOptionList(options, sdk().PGPOExportKeySet(context(), set), OptionListEnd());
    return sdk().PGPExport(context(), options, sdk().PGPOLastOption(context()));
  };
  for (std::uint32_t limit : {0u, 1u, static_cast<std::uint32_t>(size - 1)}) {
    void* block = reinterpret_cast<void*>(1);
    std::uint32_t length = 7;
    const OptionListRef options = Build({sdk().PGPOAllocatedOutputBuffer(context(), &block, limit, &length)});
    EXPECT_EQ(exportWith(options), TarnwickEngine::kPGPError_OutputTooLarge) << limit;
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0u);
  }
  {
    void* block = nullptr;
    const OptionListRef exact =
        Build({sdk().PGPOAllocatedOutputBuffer(context(), &block, static_cast<std::uint32_t>(size), nullptr)});
    EXPECT_EQ(exportWith(exact), 0) << "the length output is optional";
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(sdk().PGPFreeData(block), 0);
  }
  const OptionListRef noOutput = Build({sdk().PGPOArmorOutput(context(), 1)});
  EXPECT_EQ(exportWith(noOutput), TarnwickEngine::kPGPError_OptionNotFound);

  void* block = nullptr;
  const OptionListRef noSet = Build({sdk().PGPOAllocatedOutputBuffer(context(), &block, 0x7FFFFFFF, nullptr)});
  EXPECT_EQ(sdk().PGPExport(context(), noSet, sdk().PGPOLastOption(context())),
            TarnwickEngine::kPGPError_OptionNotFound);
  const OptionListRef withSet =
      Build({sdk().PGPOAllocatedOutputBuffer(context(), &block, 0x7FFFFFFF, nullptr),
             sdk().PGPOExportKeySet(context(), set)});
  EXPECT_EQ(sdk().PGPExport(context(), withSet, withSet), TarnwickEngine::kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPExport(context(), withSet, nullptr), TarnwickEngine::kPGPError_BadParams);
  EXPECT_EQ(block, nullptr);
}

// File output is written whole or not at all; file input reads what was written.
TEST_P(KeyExportTest, ExportsToAFileAndImportsFromIt) {
  std::string dir = "/tmp/tarnwick-key-export-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const auto spec = [&](const std::string& path) {
    SdkAbi::FileSpecRef made = nullptr;
    EXPECT_EQ(sdk().PGPNewFileSpecFromFullPath(context(), path.c_str(), &made), 0);
    AtEnd([this, made] { EXPECT_EQ(sdk().PGPFreeFileSpec(made), 0); });
    return made;
  };
  const KeySetRef set = ImportFile(kDsaElGamal);
  const auto exportTo = [&](SdkAbi::FileSpecRef file) {
    const OptionListRef options = Build({sdk().PGPOOutputFile(context(), file), sdk().PGPOArmorOutput(context(), 1),
                                         sdk().PGPOExportPrivateKeys(context(), 1)});
    if (KeySets()) return sdk().PGPExportKeySet(set, options, OptionListEnd());
    sdk().PGPAppendOptionList(options, sdk().PGPOExportKeySet(context(), set), OptionListEnd());
    return sdk().PGPExport(context(), options, sdk().PGPOLastOption(context()));
  };
  const std::string path = dir + "/keys.asc";
  ASSERT_EQ(exportTo(spec(path)), 0);
  const std::string written = TestGnupg::ReadFile(path);
  EXPECT_EQ(written, Export(set, {.privateKeys = true, .armor = true}));

  const OptionListRef input = Build({sdk().PGPOInputFile(context(), spec(path))});
  KeySetRef again = nullptr;
  if (KeySets()) {
    ASSERT_EQ(sdk().PGPImportKeySet(context(), &again, input, OptionListEnd()), 0);
    AtEnd([this, again] { EXPECT_EQ(sdk().PGPFreeKeySet(again), 0); });
  } else {
    SdkAbi::KeyDBRef db = nullptr;
    ASSERT_EQ(sdk().PGPImport(context(), &db, input, sdk().PGPOLastOption(context())), 0);
    AtEnd([this, db] { EXPECT_EQ(sdk().PGPFreeKeyDB(db), 0); });
    again = sdk().PGPPeekKeyDBRootKeySet(db);
  }
  EXPECT_EQ(FingerprintHex(FirstKey(again)), kDsaElGamal.fingerprint);
  EXPECT_TRUE(Flag(FirstKey(again), kIsSecret));

  // A directory is no output file, and a failed export leaves nothing behind.
  EXPECT_EQ(exportTo(spec(dir)), TarnwickEngine::kPGPError_FileWriteFailed);
  const OptionListRef missing = Build({sdk().PGPOInputFile(context(), spec(dir + "/missing.asc"))});
  KeySetRef none = nullptr;
  EXPECT_EQ(sdk().PGPImportKeySet(context(), &none, missing, OptionListEnd()), TarnwickEngine::kPGPError_FileOpenFailed);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "a file was left in the directory";
}

}  // namespace
}  // namespace KeyTesting
