// Base of the key tests: the test keys of tests/support/engine/keys, and the key calls
// as the component makes them in either generation (the same question asked
// with the generation's entry and property number), with every set, database,
// list and iterator a test makes released before the live-object check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/KeyProperties.h"
#include "engine/abi/SdkAbi.h"
#include "tests/support/engine/EngineTest.h"
#include "tests/support/engine/VariadicCall.h"

namespace KeyTesting {

// One of the test keys, as make-keys.sh made it.
struct TestKey {
  const char* file;
  const char* fingerprint;
  const char* userID;  // the only (or first) user ID
  std::int32_t algorithm;
  std::int32_t subKeyAlgorithm;  // 0: no subkey
  bool secret;
};

inline constexpr const char* kPassphrase = "x";

inline constexpr TestKey kDsaElGamal{"dsa-elg-secret.asc",
                                     "B4D4A59E7163B028DB98199609160DB7F1A18474",
                                     "Alice Example <alice@example.org>",
                                     SdkAbi::kAlgorithmDSA,
                                     SdkAbi::kAlgorithmElGamal,
                                     true};
inline constexpr TestKey kDsaElGamalPublic{"dsa-elg-public.gpg",
                                           "B4D4A59E7163B028DB98199609160DB7F1A18474",
                                           "Alice Example <alice@example.org>",
                                           SdkAbi::kAlgorithmDSA,
                                           SdkAbi::kAlgorithmElGamal,
                                           false};
inline constexpr TestKey kRsa{"rsa-public.asc",
                              "1D8E2E487106E70E4280A3F72C42299DFE62ACFC",
                              "Bob Example <bob@example.org>",
                              SdkAbi::kAlgorithmRSA,
                              SdkAbi::kAlgorithmRSA,
                              false};
inline constexpr TestKey kRsaSecret{"rsa-secret.asc",
                                    "0FC508AF10EED8483C3CA1B840E5F591CA1E1014",
                                    "Rita Example <rita@example.org>",
                                    SdkAbi::kAlgorithmRSA,
                                    SdkAbi::kAlgorithmRSA,
                                    true};
inline constexpr TestKey kEd25519{"ed25519-secret.gpg",
                                  "9C0903A34DDF4E344C8BD3B2A7B4B45CF32DE52C",
                                  "Carol Example <carol@example.org>",
                                  SdkAbi::kAlgorithmEdDSA,
                                  SdkAbi::kAlgorithmECDH,
                                  true};
inline constexpr TestKey kExpired{"expired-public.asc",
                                  "E61F0C03E6128619CAB7002017039674B7BCE7F8",
                                  "Dave Expired <dave@example.org>",
                                  SdkAbi::kAlgorithmEdDSA,
                                  0,
                                  false};
inline constexpr TestKey kRevoked{"revoked-public.asc",
                                  "12F0B884F6CCE415918F147783C9F7A92E25F483",
                                  "Erin Revoked <erin@example.org>",
                                  SdkAbi::kAlgorithmEdDSA,
                                  0,
                                  false};
inline constexpr TestKey kUnprotected{"open-secret.asc",
                                      "5158018F951F0E1D843B9951BB136243D0EC2D58",
                                      "Frank Open <frank@example.org>",
                                      SdkAbi::kAlgorithmEdDSA,
                                      0,
                                      true};

std::string ReadKeyFile(const char* file);

// A property by the number each generation gives it.
struct Property {
  std::int32_t keySet;
  std::int32_t keyDB;
};
namespace SetNumber = SdkAbi::KeySet;
namespace DBNumber = SdkAbi::KeyDB;
inline constexpr Property kFingerprint{SetNumber::kPropertyFingerprint, DBNumber::kKeyPropertyFingerprint};
inline constexpr Property kAlgorithm{SetNumber::kPropertyAlgorithm, DBNumber::kKeyPropertyAlgorithm};
inline constexpr Property kCreation{SetNumber::kPropertyCreation, DBNumber::kKeyPropertyCreation};
inline constexpr Property kExpiration{SetNumber::kPropertyExpiration, DBNumber::kKeyPropertyExpiration};
inline constexpr Property kIsSecret{SetNumber::kPropertyIsSecret, DBNumber::kKeyPropertyIsSecret};
inline constexpr Property kIsRevoked{SetNumber::kPropertyIsRevoked, DBNumber::kKeyPropertyIsRevoked};
inline constexpr Property kIsDisabled{SetNumber::kPropertyIsDisabled, DBNumber::kKeyPropertyIsDisabled};
inline constexpr Property kIsExpired{SetNumber::kPropertyIsExpired, DBNumber::kKeyPropertyIsExpired};
inline constexpr Property kUserIDText{SetNumber::kUserIDPropertyName, DBNumber::kUserIDPropertyName};
// Subkeys: the key-set numbers through the subkey calls, the key-database
// numbers through the object calls.
inline constexpr Property kSubKeyAlgorithm{SetNumber::kPropertyAlgorithm, DBNumber::kSubKeyPropertyAlgorithm};
inline constexpr Property kSubKeyCreation{SetNumber::kPropertyCreation, DBNumber::kSubKeyPropertyCreation};
inline constexpr Property kSubKeyExpiration{SetNumber::kPropertyExpiration, DBNumber::kSubKeyPropertyExpiration};
inline constexpr Property kSubKeyRevoked{SetNumber::kPropertyIsRevoked, DBNumber::kSubKeyPropertyIsRevoked};
inline constexpr Property kSubKeyExpired{SetNumber::kPropertyIsExpired, DBNumber::kSubKeyPropertyIsExpired};

using SdkAbi::kOrderByUserID;

std::string Hex(const std::uint8_t* bytes, std::size_t count);

class KeyTest : public EngineTest {
 protected:
  void TearDown() override;

  bool KeySets() const { return GetParam() == Generation::KeySet; }
  std::int32_t Number(Property property) const { return KeySets() ? property.keySet : property.keyDB; }

  // Runs at the end of the test, before the live-object check, last first.
  void AtEnd(std::function<void()> release) { releases_.push_back(std::move(release)); }

  SdkAbi::OptionListRef Build(const OptionLists& parts);
  SdkAbi::OptionListRef InputList(const std::string& data);

  // The keys of data in a new set: PGPImportKeySet, or PGPImport and the root
  // set. The set (and database) are released at the end of the test.
  SdkAbi::SdkError TryImport(const std::string& data, SdkAbi::KeySetRef* set);
  SdkAbi::KeySetRef Import(const std::string& data);
  SdkAbi::KeySetRef ImportFile(const TestKey& key) { return Import(ReadKeyFile(key.file)); }

  std::uint32_t Count(SdkAbi::KeySetRef set);
  SdkAbi::SdkError Order(SdkAbi::KeySetRef set, std::int32_t order, SdkAbi::KeyListRef* list);
  // The keys of the set in order 2, through a list and an iterator.
  std::vector<SdkAbi::KeyObjRef> OrderedKeys(SdkAbi::KeySetRef set);
  SdkAbi::KeyObjRef FirstKey(SdkAbi::KeySetRef set);
  // An iterator over the set in order 2, released at the end of the test.
  SdkAbi::KeyIterRef Iterate(SdkAbi::KeySetRef set);
  SdkAbi::SdkError NextKey(SdkAbi::KeyIterRef iter, SdkAbi::KeyObjRef* key);
  SdkAbi::SdkError NextSubKey(SdkAbi::KeyIterRef iter, SdkAbi::KeyObjRef* subKey);
  SdkAbi::SdkError NextUserID(SdkAbi::KeyIterRef iter, SdkAbi::KeyObjRef* userID);
  std::vector<SdkAbi::KeyObjRef> SubKeysOf(SdkAbi::KeySetRef set, SdkAbi::KeyObjRef key);
  std::vector<SdkAbi::KeyObjRef> UserIDsOf(SdkAbi::KeySetRef set, SdkAbi::KeyObjRef key);
  // The first of them; null with a test failure when there is none.
  SdkAbi::KeyObjRef FirstSubKey(SdkAbi::KeySetRef set, SdkAbi::KeyObjRef key);
  SdkAbi::KeyObjRef FirstUserID(SdkAbi::KeySetRef set, SdkAbi::KeyObjRef key);

  // Properties the component reads, each generation its own way.
  SdkAbi::SdkError KeyBoolean(SdkAbi::KeyObjRef key, Property property, SdkAbi::PGPBool* value);
  SdkAbi::SdkError KeyNumber(SdkAbi::KeyObjRef key, Property property, std::int32_t* value);
  SdkAbi::SdkError KeyTime(SdkAbi::KeyObjRef key, Property property, SdkAbi::PGPTime* value);
  SdkAbi::SdkError KeyData(SdkAbi::KeyObjRef key, Property property, std::uint32_t size, void* buffer,
                           std::uint32_t* length);
  SdkAbi::SdkError SubKeyBoolean(SdkAbi::KeyObjRef subKey, Property property, SdkAbi::PGPBool* value);
  SdkAbi::SdkError SubKeyNumber(SdkAbi::KeyObjRef subKey, Property property, std::int32_t* value);
  SdkAbi::SdkError SubKeyTime(SdkAbi::KeyObjRef subKey, Property property, SdkAbi::PGPTime* value);
  SdkAbi::SdkError PrimaryUserIDName(SdkAbi::KeyObjRef key, std::uint32_t size, char* buffer, std::uint32_t* length);
  SdkAbi::SdkError KeyIDOf(SdkAbi::KeyObjRef key, SdkAbi::KeyID* id);
  SdkAbi::SdkError SubKeyIDOf(SdkAbi::KeyObjRef subKey, SdkAbi::KeyID* id);

  // Values read with a test failure on a non-zero code.
  bool Flag(SdkAbi::KeyObjRef key, Property property);
  std::string FingerprintHex(SdkAbi::KeyObjRef key);
  std::string KeyIDHex(SdkAbi::KeyObjRef key);
  std::string UserIDText(SdkAbi::KeyObjRef userID);
  std::string PrimaryUserID(SdkAbi::KeyObjRef key);
  std::vector<std::string> UserIDTexts(SdkAbi::KeySetRef set, SdkAbi::KeyObjRef key);

  // User-ID changes as the component makes them.
  SdkAbi::SdkError AddUserID(SdkAbi::KeyObjRef key, const std::string& userID, const char* passphrase);
  SdkAbi::SdkError RemoveUserID(SdkAbi::KeyObjRef userID);
  SdkAbi::SdkError SetPrimaryUserID(SdkAbi::KeyObjRef userID, const char* passphrase);

  struct ExportRequest {
    bool privateKeys = false;
    bool armor = false;
    const char* version = nullptr;
    bool giveArmorOption = true;  // false: no armor option at all (the default applies)
  };
  // PGPExportKeySet or PGPExport into an allocated block (freed here).
  SdkAbi::SdkError TryExport(SdkAbi::KeySetRef set, const ExportRequest& request, std::string* exported);
  std::string Export(SdkAbi::KeySetRef set, const ExportRequest& request);

 private:
  std::vector<std::function<void()>> releases_;
};

}  // namespace KeyTesting
