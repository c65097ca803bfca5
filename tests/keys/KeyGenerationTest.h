// Base of the key-generation tests: a fresh key database per test, option
// lists built as the component builds them, the library's generation entries,
// and a look at the keys made through the database's RNP store.
#pragma once

#include <gtest/gtest.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/KeyProperties.h"
#include "engine/abi/SdkAbi.h"
#include "engine/keys/KeyDB.h"
#include "engine/keys/KeyGeneration.h"  // kMaxUserIDBytes
#include "tests/support/engine/EngineTest.h"
#include "tests/support/engine/VariadicCall.h"
#include "tests/support/RnpKeyNumbers.h"

namespace KeyGenerationTesting {

inline constexpr std::int32_t kRsa = SdkAbi::kAlgorithmRSA;
inline constexpr std::int32_t kElGamal = SdkAbi::kAlgorithmElGamal;
inline constexpr std::int32_t kDsa = SdkAbi::kAlgorithmDSA;
inline constexpr std::int32_t kEcdh = SdkAbi::kAlgorithmECDH;
inline constexpr std::int32_t kEdDsa = SdkAbi::kAlgorithmEdDSA;
inline constexpr std::int32_t kCast5 = SdkAbi::kCipherCAST5;

inline constexpr const char* kPassphrase = "479";
inline constexpr const char* kUserID = "Alice Example <alice@example.org>";

// Where PGPGenerateKey puts the key: the set or the database option.
enum class Target { KeySet, KeyDB, Both, None };

// A primary key's options, as the component gives them; tests change fields.
struct PrimaryOptions {
  std::optional<std::string> name = kUserID;
  std::optional<std::pair<std::int32_t, std::int32_t>> params = std::pair{kDsa, 1024};
  bool fast = true;
  std::vector<std::int32_t> preferred = {kCast5};
  std::uint32_t expiration = 0;
  std::optional<std::string> passphrase = kPassphrase;  // given with PGPOPassphraseBuffer
  Target target = Target::KeyDB;
};

// A subkey's options, as the component gives them.
struct SubKeyOptions {
  bool master = true;
  std::optional<std::pair<std::int32_t, std::int32_t>> params = std::pair{kElGamal, 2048};
  bool fast = true;
  std::uint32_t expiration = 0;
  std::optional<std::string> passphrase = kPassphrase;
};

struct RnpKeyDeleter {
  void operator()(rnp_key_handle_t key) const { rnp_key_handle_destroy(key); }
};
using RnpKey = std::unique_ptr<rnp_key_handle_st, RnpKeyDeleter>;

// What RNP says about a key.
struct KeyFacts {
  std::string algorithm;
  std::uint32_t bits = 0;
  std::uint32_t expiration = 0xFFFFFFFF;
  bool valid = false;
  bool isProtected = false;
  bool locked = false;
  bool canSign = false;
  bool canCertify = false;
  bool canEncrypt = false;
};

using TestRnp::PublicNumberBits;

inline bool RnpFlag(rnp_key_handle_t key, rnp_result_t (*get)(rnp_key_handle_t, bool*)) {
  bool value = false;
  return get(key, &value) == RNP_SUCCESS && value;
}

inline bool Allows(rnp_key_handle_t key, const char* usage) {
  bool value = false;
  return rnp_key_allows_usage(key, usage, &value) == RNP_SUCCESS && value;
}


inline KeyFacts FactsOf(rnp_key_handle_t key) {
  KeyFacts facts;
  char* text = nullptr;
  rnp_result_t result = rnp_key_get_alg(key, &text);
  facts.algorithm = TestRnp::TakeString(result, text);
  // RNP gives an ElGamal key the size of its public value, which is a few
  // bits short now and then; the group's size is that of p.
  if (facts.algorithm == "ELGAMAL") {
    facts.bits = PublicNumberBits(key, "p");
  } else {
    rnp_key_get_bits(key, &facts.bits);
  }
  rnp_key_get_expiration(key, &facts.expiration);
  facts.valid = RnpFlag(key, rnp_key_is_valid);
  facts.isProtected = RnpFlag(key, rnp_key_is_protected);
  facts.locked = RnpFlag(key, rnp_key_is_locked);
  facts.canSign = Allows(key, "sign");
  facts.canCertify = Allows(key, "certify");
  facts.canEncrypt = Allows(key, "encrypt");
  return facts;
}

class KeyGenerationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    db_ = NewDatabase();
  }

  void TearDown() override {
    // Databases first: the base checks that nothing is left alive.
    for (const auto& db : databases_) {
      if (db->IsOpen()) db->ReleaseForCaller();
    }
    databases_.clear();
    db_.reset();
    EngineTest::TearDown();
  }

  // A new empty database held by the test (released at its end).
  std::shared_ptr<TarnwickEngine::KeyDB> NewDatabase() {
    const TarnwickEngine::KeyDBLease lease = TarnwickEngine::KeyDB::Create();
    lease->HoldForCaller();
    databases_.push_back(lease.Get());
    return lease.Get();
  }

  const std::shared_ptr<TarnwickEngine::KeyDB>& db() const { return db_; }
  rnp_ffi_t ffi() const { return db_->Ffi(); }

  // The target the component names in this library's generation.
  Target ComponentTarget() const { return GetParam() == Generation::KeySet ? Target::KeySet : Target::KeyDB; }

  // One persistent list of these options, built with PGPBuildOptionList.
  SdkAbi::OptionListRef Build(const OptionLists& parts) {
    SdkAbi::OptionListRef list = nullptr;
    const auto result = static_cast<SdkAbi::SdkError>(
        CallVariadic(EntryAddress(sdk().PGPBuildOptionList), false, {context(), &list}, parts, Closing::WithEndMarker));
    EXPECT_EQ(result, 0) << "building the option list";
    return Keep(list);
  }

  // Options naming a database's root set or the database itself.
  SdkAbi::OptionListRef PrimaryList(const PrimaryOptions& options, TarnwickEngine::KeyDB& target) {
    return PrimaryList(options, target.RootSetHandle(), target.Handle());
  }

  SdkAbi::OptionListRef PrimaryList(const PrimaryOptions& options, SdkAbi::KeySetRef set, SdkAbi::KeyDBRef keyDB) {
    const auto c = context();
    OptionLists parts;
    if (options.name) {
      parts.push_back(sdk().PGPOKeyGenName(c, options.name->data(), static_cast<std::uint32_t>(options.name->size())));
    }
    if (options.params) parts.push_back(sdk().PGPOKeyGenParams(c, options.params->first, options.params->second));
    parts.push_back(sdk().PGPOKeyGenFast(c, options.fast ? 1 : 0));
    if (!options.preferred.empty()) {
      parts.push_back(sdk().PGPOPreferredAlgorithms(c, options.preferred.data(),
                                                    static_cast<std::uint32_t>(options.preferred.size())));
    }
    parts.push_back(sdk().PGPOExpiration(c, options.expiration));
    if (options.passphrase) {
      parts.push_back(sdk().PGPOPassphraseBuffer(c, options.passphrase->data(),
                                                 static_cast<std::uint32_t>(options.passphrase->size())));
    }
    if (options.target == Target::KeySet || options.target == Target::Both) {
      parts.push_back(sdk().PGPOKeySetRef(c, set));
    }
    if (options.target == Target::KeyDB || options.target == Target::Both) {
      parts.push_back(sdk().PGPOKeyDBRef(c, keyDB));
    }
    return Build(parts);
  }

  SdkAbi::OptionListRef SubKeyList(const SubKeyOptions& options, SdkAbi::KeyObjRef master) {
    const auto c = context();
    OptionLists parts;
    if (options.master) parts.push_back(sdk().PGPOKeyGenMasterKey(c, master));
    if (options.params) parts.push_back(sdk().PGPOKeyGenParams(c, options.params->first, options.params->second));
    parts.push_back(sdk().PGPOExpiration(c, options.expiration));
    parts.push_back(sdk().PGPOKeyGenFast(c, options.fast ? 1 : 0));
    if (options.passphrase) parts.push_back(sdk().PGPOPassphrase(c, options.passphrase->c_str()));
    return Build(parts);
  }

  // PGPGenerateKey / PGPGenerateSubKey with the context's closing list.
  SdkAbi::SdkError GenerateKey(SdkAbi::KeyObjRef* out, SdkAbi::OptionListRef options) {
    return sdk().PGPGenerateKey(context(), out, options, sdk().PGPOLastOption(context()));
  }
  SdkAbi::SdkError GenerateSubKey(SdkAbi::KeyObjRef* out, SdkAbi::OptionListRef options) {
    return sdk().PGPGenerateSubKey(context(), out, options, sdk().PGPOLastOption(context()));
  }

  // A primary key made in target (the test's database unless given); null
  // with a test failure when the call fails.
  SdkAbi::KeyObjRef MakeKey(const PrimaryOptions& options, TarnwickEngine::KeyDB* target = nullptr) {
    SdkAbi::KeyObjRef key = nullptr;
    const SdkAbi::SdkError result = GenerateKey(&key, PrimaryList(options, target != nullptr ? *target : *db_));
    EXPECT_EQ(result, 0) << "PGPGenerateKey";
    return result == 0 ? key : nullptr;
  }
  SdkAbi::KeyObjRef MakeSubKey(SdkAbi::KeyObjRef master, const SubKeyOptions& options) {
    SdkAbi::KeyObjRef subKey = nullptr;
    const SdkAbi::SdkError result = GenerateSubKey(&subKey, SubKeyList(options, master));
    EXPECT_EQ(result, 0) << "PGPGenerateSubKey";
    return result == 0 ? subKey : nullptr;
  }

  // The RNP key of a primary key of the test's database, by its place in the order.
  RnpKey PrimaryAt(std::size_t index) const {
    const auto& order = db_->PrimaryKeys();
    if (index >= order.size()) return nullptr;
    return Locate(order[index]);
  }
  RnpKey Locate(const std::string& fingerprint) const {
    rnp_key_handle_t key = nullptr;
    if (rnp_locate_key(ffi(), "fingerprint", fingerprint.c_str(), &key) != RNP_SUCCESS) return nullptr;
    return RnpKey(key);
  }
  static std::size_t SubKeyCount(rnp_key_handle_t key) {
    std::size_t count = 0;
    rnp_key_get_subkey_count(key, &count);
    return count;
  }
  static RnpKey SubKeyAt(rnp_key_handle_t key, std::size_t index) {
    rnp_key_handle_t subKey = nullptr;
    if (rnp_key_get_subkey_at(key, index, &subKey) != RNP_SUCCESS) return nullptr;
    return RnpKey(subKey);
  }
  static std::string FingerprintOf(rnp_key_handle_t key) {
    char* text = nullptr;
    const rnp_result_t result = rnp_key_get_fprint(key, &text);
    return TestRnp::TakeString(result, text);
  }
  static std::string UserIDOf(rnp_key_handle_t key) {
    char* text = nullptr;
    const rnp_result_t result = rnp_key_get_uid_at(key, 0, &text);
    return TestRnp::TakeString(result, text);
  }
  std::size_t KeysInStore() const {
    std::size_t count = 0;
    rnp_get_public_key_count(ffi(), &count);
    return count;
  }
  // True when the passphrase unlocks the key (which is locked again after).
  static bool Unlocks(rnp_key_handle_t key, const char* passphrase) {
    const bool unlocked = rnp_key_unlock(key, passphrase) == RNP_SUCCESS;
    rnp_key_lock(key);
    return unlocked;
  }

 private:
  std::vector<std::shared_ptr<TarnwickEngine::KeyDB>> databases_;
  std::shared_ptr<TarnwickEngine::KeyDB> db_;
};

}  // namespace KeyGenerationTesting
