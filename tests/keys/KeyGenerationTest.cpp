// PGPGenerateKey and PGPGenerateSubKey: the keys they make as RNP sees them
// (fast and through RNP's own generation), the sizes they raise, the options
// they refuse, and what a refused call leaves behind (nothing).
#include "tests/keys/KeyGenerationTest.h"

#include <string>
#include <vector>

#include "engine/core/RandomPool.h"
#include "engine/keys/KeyEntropy.h"

namespace KeyGenerationTesting {
namespace {

using SdkAbi::KeyObjRef;
using SdkAbi::SdkError;
using namespace TarnwickEngine;

// Runs on both libraries, each naming the target as the component does in
// its generation (key set / key database).
class KeyGenerationBothLibraries : public KeyGenerationTest {};
ENGINE_TEST_ON_BOTH_LIBRARIES(KeyGenerationBothLibraries);

// The rest needs one library only: the generation code is the same core.
class KeyGeneration : public KeyGenerationTest {};
INSTANTIATE_TEST_SUITE_P(SdkLibrary, KeyGeneration, ::testing::Values(Generation::KeyDB), GenerationParamName);

// The component's pair: DSA-1024 and ElGamal-2048, fast, never expiring, in
// the container the component makes in each generation (a new key set; a new
// key database and its root set), released in the component's order.
TEST_P(KeyGenerationBothLibraries, MakesTheComponentsPairAsValidProtectedKeysThatNeverExpire) {
  SdkAbi::KeyDBRef keyDB = nullptr;
  SdkAbi::KeySetRef set = nullptr;
  if (GetParam() == Generation::KeySet) {
    ASSERT_EQ(sdk().PGPNewKeySet(context(), &set), 0);
  } else {
    ASSERT_EQ(sdk().PGPNewKeyDB(context(), &keyDB), 0);
    set = sdk().PGPPeekKeyDBRootKeySet(keyDB);
  }
  std::shared_ptr<KeyDB> target = Lookup<KeyDB>(sdk().PGPPeekKeySetKeyDB(set));
  ASSERT_NE(target, nullptr);

  PrimaryOptions options;
  options.target = ComponentTarget();
  KeyObjRef key = nullptr;
  ASSERT_EQ(GenerateKey(&key, PrimaryList(options, set, keyDB)), 0);
  ASSERT_NE(key, nullptr);
  const KeyObjRef subKey = MakeSubKey(key, {});
  ASSERT_NE(subKey, nullptr);

  std::uint32_t count = 0;
  EXPECT_EQ(sdk().PGPCountKeys(set, &count), 0);
  EXPECT_EQ(count, 1u) << "the new key is not in the set the component exports";
  ASSERT_EQ(target->PrimaryKeys().size(), 1u);
  const std::string fingerprint = target->PrimaryKeys()[0];
  EXPECT_EQ(key, target->KeyHandle(fingerprint)) << "not the database's handle of the new key";
  rnp_key_handle_t raw = nullptr;
  ASSERT_EQ(rnp_locate_key(target->Ffi(), "fingerprint", fingerprint.c_str(), &raw), RNP_SUCCESS);
  const RnpKey primary(raw);
  ASSERT_EQ(SubKeyCount(primary.get()), 1u);
  const RnpKey sub = SubKeyAt(primary.get(), 0);
  EXPECT_EQ(subKey, target->SubKeyHandle(fingerprint, FingerprintOf(sub.get())));

  const KeyFacts master = FactsOf(primary.get());
  EXPECT_EQ(master.algorithm, "DSA");
  EXPECT_EQ(master.bits, 1024u);
  EXPECT_TRUE(master.valid);
  EXPECT_EQ(master.expiration, 0u);
  EXPECT_TRUE(master.canSign);
  EXPECT_TRUE(master.canCertify);
  EXPECT_FALSE(master.canEncrypt);
  EXPECT_TRUE(master.isProtected);
  EXPECT_TRUE(master.locked);
  EXPECT_EQ(UserIDOf(primary.get()), kUserID);

  const KeyFacts elGamal = FactsOf(sub.get());
  EXPECT_EQ(elGamal.algorithm, "ELGAMAL");
  EXPECT_EQ(elGamal.bits, 2048u);
  EXPECT_TRUE(elGamal.valid);
  EXPECT_EQ(elGamal.expiration, 0u);
  EXPECT_TRUE(elGamal.canEncrypt);
  EXPECT_FALSE(elGamal.canSign);
  EXPECT_TRUE(elGamal.isProtected);
  EXPECT_TRUE(elGamal.locked);

  for (rnp_key_handle_t made : {primary.get(), sub.get()}) {
    EXPECT_TRUE(Unlocks(made, kPassphrase));
    EXPECT_FALSE(Unlocks(made, "478"));
  }

  target.reset();
  sdk().PGPFreeKeySet(reinterpret_cast<SdkAbi::KeySetRef>(subKey));
  sdk().PGPFreeKeySet(reinterpret_cast<SdkAbi::KeySetRef>(key));
  sdk().PGPFreeKeySet(set);
  if (keyDB != nullptr) sdk().PGPFreeKeyDB(keyDB);
}

struct PairCase {
  const char* name;
  std::int32_t algorithm, bits;
  bool fast;
  std::int32_t subAlgorithm, subBits;
  bool subFast;
  const char* madeAlgorithm;
  std::uint32_t madeBits;
  const char* madeSubAlgorithm;
  std::uint32_t madeSubBits;
  bool subEncrypts;
};

// Sizes raised, canned sizes other than the component's, sizes and
// algorithms only RNP makes (a DSA-2048 master still gets a fast ElGamal
// subkey: the builder signs with any DSA key), and RNP's own ElGamal.
const PairCase kPairs[] = {
    {"SizesBelow1024Raised", kDsa, 512, true, kElGamal, 512, true, "DSA", 1024, "ELGAMAL", 1024, true},
    {"ZeroSizeRaised", kDsa, 0, true, kElGamal, 0, true, "DSA", 1024, "ELGAMAL", 1024, true},
    {"CannedElGamal1536", kDsa, 1024, true, kElGamal, 1536, true, "DSA", 1024, "ELGAMAL", 1536, true},
    {"Dsa2048ByRnp", kDsa, 2048, true, kElGamal, 1024, true, "DSA", 2048, "ELGAMAL", 1024, true},
    {"NotFastDsaAndRsaSubKey", kDsa, 1024, false, kRsa, 1024, false, "DSA", 1024, "RSA", 1024, true},
    {"RsaPair", kRsa, 1024, true, kRsa, 1024, true, "RSA", 1024, "RSA", 1024, true},
    {"RsaRaised", kRsa, 768, false, kDsa, 1024, false, "RSA", 1024, "DSA", 1024, false},
    {"Curve25519Pair", kEdDsa, 0, false, kEcdh, 255, false, "EDDSA", 255, "ECDH", 255, true},
    {"ElGamalByRnp", kDsa, 1024, true, kElGamal, 1024, false, "DSA", 1024, "ELGAMAL", 1024, true},
};

TEST_P(KeyGeneration, MakesEachPairValidAtTheSizeItWasRaisedTo) {
  for (const PairCase& pair : kPairs) {
    SCOPED_TRACE(pair.name);
    const auto target = NewDatabase();
    PrimaryOptions options;
    options.params = std::pair{pair.algorithm, pair.bits};
    options.fast = pair.fast;
    const KeyObjRef key = MakeKey(options, target.get());
    ASSERT_NE(key, nullptr);
    SubKeyOptions subOptions;
    subOptions.params = std::pair{pair.subAlgorithm, pair.subBits};
    subOptions.fast = pair.subFast;
    ASSERT_NE(MakeSubKey(key, subOptions), nullptr);

    ASSERT_EQ(target->PrimaryKeys().size(), 1u);
    rnp_key_handle_t raw = nullptr;
    ASSERT_EQ(rnp_locate_key(target->Ffi(), "fingerprint", target->PrimaryKeys()[0].c_str(), &raw), RNP_SUCCESS);
    const RnpKey primary(raw);
    const KeyFacts master = FactsOf(primary.get());
    EXPECT_EQ(master.algorithm, pair.madeAlgorithm);
    EXPECT_EQ(master.bits, pair.madeBits);
    EXPECT_TRUE(master.valid);
    EXPECT_EQ(master.expiration, 0u);
    EXPECT_TRUE(master.canSign && master.canCertify);
    EXPECT_TRUE(master.isProtected && master.locked);
    EXPECT_EQ(UserIDOf(primary.get()), kUserID);

    ASSERT_EQ(SubKeyCount(primary.get()), 1u);
    const RnpKey sub = SubKeyAt(primary.get(), 0);
    const KeyFacts made = FactsOf(sub.get());
    EXPECT_EQ(made.algorithm, pair.madeSubAlgorithm);
    EXPECT_EQ(made.bits, pair.madeSubBits);
    EXPECT_TRUE(made.valid);
    EXPECT_EQ(made.expiration, 0u);
    EXPECT_EQ(made.canEncrypt, pair.subEncrypts);
    EXPECT_EQ(made.canSign, !pair.subEncrypts);
    EXPECT_TRUE(made.isProtected && made.locked);
    EXPECT_TRUE(Unlocks(sub.get(), kPassphrase));
    EXPECT_TRUE(RnpFlag(primary.get(), rnp_key_is_locked)) << "the master key was left unlocked";
  }
}

// An expiration asked for is the one the keys get, whichever way they are made.
TEST_P(KeyGeneration, GivesBothKeysTheExpirationAskedFor) {
  constexpr std::uint32_t kDay = 86400;
  struct Case {
    const char* name;
    bool fast;
    std::int32_t subAlgorithm;
  };
  for (const Case& made : {Case{"fast", true, kElGamal}, Case{"rnp", false, kRsa}}) {
    SCOPED_TRACE(made.name);
    const auto target = NewDatabase();
    PrimaryOptions options;
    options.fast = made.fast;
    options.expiration = kDay;
    const KeyObjRef key = MakeKey(options, target.get());
    ASSERT_NE(key, nullptr);
    SubKeyOptions subOptions;
    subOptions.params = std::pair{made.subAlgorithm, 1024};
    subOptions.fast = made.fast;
    subOptions.expiration = kDay;
    ASSERT_NE(MakeSubKey(key, subOptions), nullptr);

    rnp_key_handle_t raw = nullptr;
    ASSERT_EQ(rnp_locate_key(target->Ffi(), "fingerprint", target->PrimaryKeys().at(0).c_str(), &raw), RNP_SUCCESS);
    const RnpKey primary(raw);
    const RnpKey sub = SubKeyAt(primary.get(), 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(FactsOf(primary.get()).expiration, kDay);
    EXPECT_EQ(FactsOf(sub.get()).expiration, kDay);
    EXPECT_TRUE(FactsOf(primary.get()).valid && FactsOf(sub.get()).valid);
  }
}

TEST_P(KeyGeneration, AppendsEachNewKeyToTheDatabasesOrder) {
  PrimaryOptions options;
  const KeyObjRef first = MakeKey(options);
  options.name = std::string(kMaxUserIDBytes, 'b');  // the longest name taken
  const KeyObjRef second = MakeKey(options);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(db()->PrimaryKeys().size(), 2u);
  EXPECT_EQ(db()->KeyHandle(db()->PrimaryKeys()[0]), first);
  EXPECT_EQ(db()->KeyHandle(db()->PrimaryKeys()[1]), second);
  EXPECT_EQ(UserIDOf(PrimaryAt(1).get()), *options.name);
}

// What the pool's estimate loses is what PGPGetKeyEntropyNeeded promised, out
// of what the user gave beyond the system's seed; the system's generator tops
// the pool up to its seed again, so keys can be made one after another.
TEST_P(KeyGeneration, DebitsThePoolByTheEstimateOfEachKeyMade) {
  struct Case {
    const char* name;
    bool fast;
    std::int32_t subAlgorithm;
  };
  for (const Case& made : {Case{"fast", true, kElGamal}, Case{"rnp", false, kRsa}}) {
    SCOPED_TRACE(made.name);
    RandomPool& pool = RandomPool::Global();
    pool.SeedFromSystem();
    for (int i = 0; i < 600; ++i) pool.AddKeystroke(i % 2);  // user entropy above the seed
    const std::uint32_t before = pool.EntropyBits();
    const std::uint32_t needed =
        KeyEntropyBits(kDsa, 1024, made.fast) + KeyEntropyBits(made.subAlgorithm, 1024, made.fast);
    ASSERT_GE(before, RandomPool::kSeedBits + needed);

    const auto target = NewDatabase();
    PrimaryOptions options;
    options.fast = made.fast;
    const KeyObjRef key = MakeKey(options, target.get());
    ASSERT_NE(key, nullptr);
    SubKeyOptions subOptions;
    subOptions.params = std::pair{made.subAlgorithm, 1024};
    subOptions.fast = made.fast;
    ASSERT_NE(MakeSubKey(key, subOptions), nullptr);
    EXPECT_EQ(pool.EntropyBits(), before - needed);
  }
}

TEST_P(KeyGeneration, KeysCanBeMadeOneAfterAnotherWithoutUserInput) {
  RandomPool& pool = RandomPool::Global();
  const auto target = NewDatabase();
  for (int i = 0; i < 8; ++i) {
    PrimaryOptions options;
    ASSERT_NE(MakeKey(options, target.get()), nullptr) << i;
    EXPECT_GE(pool.EntropyBits(), RandomPool::kSeedBits) << i;
  }
}

// A fast ElGamal subkey is made in the smallest canned group that holds the
// size asked for, and the entropy estimate counts the key as made.
TEST_P(KeyGeneration, MakesFastElGamalSubKeysInTheGroupAtOrAboveTheSizeAskedFor) {
  struct Case {
    std::int32_t asked;
    std::uint32_t made;
  };
  const KeyObjRef master = MakeKey({});
  ASSERT_NE(master, nullptr);
  const RnpKey primary = PrimaryAt(0);
  std::size_t made = 0;
  for (const Case& size : {Case{0, 1024}, Case{512, 1024}, Case{1024, 1024}, Case{1025, 1536}, Case{2047, 2048},
                           Case{2048, 2048}, Case{3000, 3072}, Case{4096, 4096}, Case{5000, 6144},
                           Case{8192, 8192}}) {
    SCOPED_TRACE(size.asked);
    SubKeyOptions options;
    options.params = std::pair{kElGamal, size.asked};
    ASSERT_NE(MakeSubKey(master, options), nullptr);
    ASSERT_EQ(SubKeyCount(primary.get()), ++made);
    const KeyFacts facts = FactsOf(SubKeyAt(primary.get(), made - 1).get());
    EXPECT_EQ(facts.algorithm, "ELGAMAL");
    EXPECT_EQ(facts.bits, size.made);
    EXPECT_TRUE(facts.valid && facts.canEncrypt);

    const SdkAbi::OptionListRef params = Build({sdk().PGPOKeyGenParams(context(), kElGamal, size.asked),
                                                sdk().PGPOKeyGenFast(context(), 1)});
    EXPECT_EQ(sdk().PGPGetKeyEntropyNeeded(context(), params, SdkAbi::OptionListEnd()),
              KeyEntropyBits(kElGamal, static_cast<std::int32_t>(size.made), true));
  }
}

// The longest passphrase generation takes opens every key it protects, made
// fast or by RNP (where the master is opened again to bind the subkey); one
// byte short does not.
TEST_P(KeyGeneration, TheLongestPassphraseTakenOpensEveryKeyItProtects) {
  const std::string longest(kMaxPassphraseBytes, '\xe4');
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "rnp");
    const auto target = NewDatabase();
    PrimaryOptions options;
    options.fast = fast;
    options.passphrase = longest;
    const KeyObjRef key = MakeKey(options, target.get());
    ASSERT_NE(key, nullptr);
    SubKeyOptions subOptions;
    subOptions.passphrase = longest;
    subOptions.params = std::pair{fast ? kElGamal : kRsa, 1024};
    subOptions.fast = fast;
    ASSERT_NE(MakeSubKey(key, subOptions), nullptr);

    rnp_key_handle_t raw = nullptr;
    ASSERT_EQ(rnp_locate_key(target->Ffi(), "fingerprint", target->PrimaryKeys().at(0).c_str(), &raw), RNP_SUCCESS);
    const RnpKey primary(raw);
    const RnpKey sub = SubKeyAt(primary.get(), 0);
    ASSERT_NE(sub, nullptr);
    for (rnp_key_handle_t made : {primary.get(), sub.get()}) {
      EXPECT_TRUE(Unlocks(made, longest.c_str()));
      EXPECT_FALSE(Unlocks(made, longest.substr(1).c_str()));
    }
  }
}

// ---------------------------------------------------------------------------
// Refusals. A refused call returns its code, hands out no key and leaves the
// database as it was.

struct PrimaryRefusal {
  const char* name;
  void (*change)(PrimaryOptions&);
  SdkError code;
};

const PrimaryRefusal kPrimaryRefusals[] = {
    {"NoName", [](PrimaryOptions& o) { o.name.reset(); }, kPGPError_OptionNotFound},
    {"EmptyName", [](PrimaryOptions& o) { o.name = ""; }, kPGPError_BadParams},
    {"NameTooLong", [](PrimaryOptions& o) { o.name = std::string(kMaxUserIDBytes + 1, 'a'); }, kPGPError_BadParams},
    {"NameWithNul", [](PrimaryOptions& o) { o.name = std::string("Al\0ice", 6); }, kPGPError_BadParams},
    {"NoParams", [](PrimaryOptions& o) { o.params.reset(); }, kPGPError_OptionNotFound},
    {"ElGamalCannotCertify", [](PrimaryOptions& o) { o.params = std::pair{kElGamal, 2048}; },
     kPGPError_UnsupportedAlgorithm},
    {"EcdhCannotCertify", [](PrimaryOptions& o) { o.params = std::pair{kEcdh, 256}; },
     kPGPError_UnsupportedAlgorithm},
    {"UnknownAlgorithm", [](PrimaryOptions& o) { o.params = std::pair{99, 1024}; }, kPGPError_UnsupportedAlgorithm},
    {"DsaOffTheSizeSteps", [](PrimaryOptions& o) { o.params = std::pair{kDsa, 1500}; }, kPGPError_UnsupportedKeySize},
    {"DsaTooLarge", [](PrimaryOptions& o) { o.params = std::pair{kDsa, 4096}; }, kPGPError_UnsupportedKeySize},
    {"RsaTooLarge", [](PrimaryOptions& o) { o.params = std::pair{kRsa, 16385}; }, kPGPError_UnsupportedKeySize},
    {"NegativeSize", [](PrimaryOptions& o) { o.params = std::pair{kDsa, -1}; }, kPGPError_UnsupportedKeySize},
    {"OtherCurveSize", [](PrimaryOptions& o) { o.params = std::pair{kEdDsa, 384}; }, kPGPError_UnsupportedAlgorithm},
    {"NoPassphrase", [](PrimaryOptions& o) { o.passphrase.reset(); }, kPGPError_OptionNotFound},
    {"EmptyPassphrase", [](PrimaryOptions& o) { o.passphrase = ""; }, kPGPError_BadParams},
    {"PassphraseWithNul", [](PrimaryOptions& o) { o.passphrase = std::string("47\0" "9", 4); },
     kPGPError_PassphraseHasNul},
    {"PassphraseTooLong", [](PrimaryOptions& o) { o.passphrase = std::string(kMaxPassphraseBytes + 1, 'p'); },
     kPGPError_PassphraseTooLong},
    {"PassphraseFarTooLong", [](PrimaryOptions& o) { o.passphrase = std::string(1000, 'p'); },
     kPGPError_PassphraseTooLong},
    {"NoTarget", [](PrimaryOptions& o) { o.target = Target::None; }, kPGPError_OptionNotFound},
    {"TwoTargets", [](PrimaryOptions& o) { o.target = Target::Both; }, kPGPError_BadParams},
    {"UnknownSymmetricPreference", [](PrimaryOptions& o) { o.preferred = {kCast5, 200}; },
     kPGPError_UnsupportedAlgorithm},
};

TEST_P(KeyGeneration, RefusesPrimaryKeyOptionsItCannotHonour) {
  for (const PrimaryRefusal& refusal : kPrimaryRefusals) {
    SCOPED_TRACE(refusal.name);
    PrimaryOptions options;
    refusal.change(options);
    KeyObjRef key = reinterpret_cast<KeyObjRef>(std::uintptr_t{1});
    EXPECT_EQ(GenerateKey(&key, PrimaryList(options, *db())), refusal.code);
    EXPECT_EQ(key, nullptr);
    EXPECT_TRUE(db()->PrimaryKeys().empty());
    EXPECT_EQ(KeysInStore(), 0u);
  }
}

TEST_P(KeyGeneration, RefusesATargetDatabaseThatIsGone) {
  const auto gone = NewDatabase();
  const SdkAbi::OptionListRef options = PrimaryList({}, *gone);  // the option holds the database
  gone->ReleaseForCaller();
  KeyObjRef key = nullptr;
  EXPECT_EQ(GenerateKey(&key, options), kPGPError_BadParams);
  EXPECT_EQ(key, nullptr);
}

struct SubKeyRefusal {
  const char* name;
  void (*change)(SubKeyOptions&);
  SdkError code;
};

const SubKeyRefusal kSubKeyRefusals[] = {
    {"NoMaster", [](SubKeyOptions& o) { o.master = false; }, kPGPError_OptionNotFound},
    {"NoParams", [](SubKeyOptions& o) { o.params.reset(); }, kPGPError_OptionNotFound},
    {"UnknownAlgorithm", [](SubKeyOptions& o) { o.params = std::pair{99, 2048}; }, kPGPError_UnsupportedAlgorithm},
    {"OtherCurveSize", [](SubKeyOptions& o) { o.params = std::pair{kEcdh, 384}; }, kPGPError_UnsupportedAlgorithm},
    {"ElGamalTooLarge", [](SubKeyOptions& o) { o.params = std::pair{kElGamal, 16385}; },
     kPGPError_UnsupportedKeySize},
    {"FastElGamalAboveTheLargestGroup", [](SubKeyOptions& o) { o.params = std::pair{kElGamal, 8193}; },
     kPGPError_UnsupportedKeySize},
    {"NegativeSize", [](SubKeyOptions& o) { o.params = std::pair{kElGamal, -1}; }, kPGPError_UnsupportedKeySize},
    {"NotFastElGamalTooLarge",
     [](SubKeyOptions& o) {
       o.params = std::pair{kElGamal, 16385};
       o.fast = false;
     },
     kPGPError_UnsupportedKeySize},
    {"PassphraseTooLong", [](SubKeyOptions& o) { o.passphrase = std::string(kMaxPassphraseBytes + 1, 'p'); },
     kPGPError_PassphraseTooLong},
    {"NoPassphrase", [](SubKeyOptions& o) { o.passphrase.reset(); }, kPGPError_OptionNotFound},
    {"EmptyPassphrase", [](SubKeyOptions& o) { o.passphrase = ""; }, kPGPError_BadParams},
    {"WrongPassphraseFast", [](SubKeyOptions& o) { o.passphrase = "478"; }, kPGPError_BadPassphrase},
    {"WrongPassphraseRnp",
     [](SubKeyOptions& o) {
       o.passphrase = "478";
       o.params = std::pair{kRsa, 1024};
     },
     kPGPError_BadPassphrase},
};

TEST_P(KeyGeneration, RefusesSubKeyOptionsItCannotHonour) {
  const KeyObjRef master = MakeKey({});
  ASSERT_NE(master, nullptr);
  const RnpKey primary = PrimaryAt(0);
  for (const SubKeyRefusal& refusal : kSubKeyRefusals) {
    SCOPED_TRACE(refusal.name);
    SubKeyOptions options;
    refusal.change(options);
    KeyObjRef subKey = reinterpret_cast<KeyObjRef>(std::uintptr_t{1});
    EXPECT_EQ(GenerateSubKey(&subKey, SubKeyList(options, master)), refusal.code);
    EXPECT_EQ(subKey, nullptr);
    EXPECT_EQ(SubKeyCount(primary.get()), 0u);
    EXPECT_EQ(KeysInStore(), 1u);
    EXPECT_TRUE(RnpFlag(primary.get(), rnp_key_is_locked)) << "the master key was left unlocked";
  }
}

// A master key whose secret the database does not hold (a public key import).
TEST_P(KeyGeneration, RefusesAMasterKeyWithoutItsSecret) {
  ASSERT_NE(MakeKey({}), nullptr);
  rnp_output_t output = nullptr;
  ASSERT_EQ(rnp_output_to_memory(&output, 0), RNP_SUCCESS);
  ASSERT_EQ(rnp_key_export(PrimaryAt(0).get(), output, RNP_KEY_EXPORT_PUBLIC), RNP_SUCCESS);
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  ASSERT_EQ(rnp_output_memory_get_buf(output, &data, &length, false), RNP_SUCCESS);
  const auto publicOnly = NewDatabase();
  const std::vector<std::string> imported = publicOnly->ImportKeys(data, length);
  rnp_output_destroy(output);
  ASSERT_EQ(imported.size(), 1u);

  KeyObjRef subKey = nullptr;
  EXPECT_EQ(GenerateSubKey(&subKey, SubKeyList({}, publicOnly->KeyHandle(imported[0]))),
            kPGPError_SecretKeyNotFound);
  EXPECT_EQ(subKey, nullptr);
}

TEST_P(KeyGeneration, RefusesAMasterKeyWhoseDatabaseIsGone) {
  const auto gone = NewDatabase();
  const KeyObjRef master = MakeKey({}, gone.get());
  ASSERT_NE(master, nullptr);
  const SdkAbi::OptionListRef options = SubKeyList({}, master);  // the option holds the key object
  gone->ReleaseForCaller();
  KeyObjRef subKey = nullptr;
  EXPECT_EQ(GenerateSubKey(&subKey, options), kPGPError_BadParams);
  EXPECT_EQ(subKey, nullptr);
}

// The entries' own arguments, for both entries.
TEST_P(KeyGeneration, RefusesBadEntryArguments) {
  const SdkAbi::OptionListRef options = PrimaryList({}, *db());
  const SdkAbi::OptionListRef closing = sdk().PGPOLastOption(context());
  SdkAbi::ContextRef other = nullptr;
  ASSERT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, &other), 0);
  SdkAbi::ContextRef freed = nullptr;
  ASSERT_EQ(sdk().PGPNewContext(SdkAbi::kContextApiVersion, &freed), 0);
  ASSERT_EQ(sdk().PGPFreeContext(freed), 0);

  struct Entry {
    const char* name;
    SdkAbi::PGPGenerateKey_Fn call;
  };
  for (const Entry& entry : {Entry{"PGPGenerateKey", sdk().PGPGenerateKey},
                             Entry{"PGPGenerateSubKey", sdk().PGPGenerateSubKey}}) {
    SCOPED_TRACE(entry.name);
    const auto call = entry.call;
    KeyObjRef out = nullptr;
    EXPECT_EQ(call(context(), nullptr, options, closing), kPGPError_BadParams);
    EXPECT_EQ(call(freed, &out, options, closing), kPGPError_BadParams);
    EXPECT_EQ(call(context(), &out, options, nullptr), kPGPError_BadParams);
    EXPECT_EQ(call(context(), &out, options, sdk().PGPOLastOption(other)), kPGPError_BadParams);
    EXPECT_EQ(call(context(), &out, options, options), kPGPError_BadParams);
    EXPECT_EQ(call(context(), &out, closing, closing), kPGPError_BadParams);
    EXPECT_EQ(call(context(), &out, nullptr, closing), kPGPError_BadParams);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(KeysInStore(), 0u);
  EXPECT_EQ(sdk().PGPFreeContext(other), 0);
}

}  // namespace
}  // namespace KeyGenerationTesting
