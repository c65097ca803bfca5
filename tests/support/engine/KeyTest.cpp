/*
 * Lets key tests run the same steps on both SDK generations: helpers ask KeySets() which one is
 * under test and pick the matching entry, property number and argument order. Key text goes
 * through TryImport into a key set, Iterate makes an ordered list and an iterator over it, and the
 * listing helpers walk that iterator to the handles the property readers take. What import,
 * ordering and iteration make is queued for release and let go in TearDown. Helpers returning an
 * SdkError hand the call's result to the test, while those returning a value record a failure
 * themselves.
 */
#include "tests/support/engine/KeyTest.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace KeyTesting {

using SdkAbi::KeyIterRef;
using SdkAbi::KeyListRef;
using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::OptionListEnd;
using SdkAbi::OptionListRef;
using SdkAbi::SdkError;

// A missing file records a failure but does not stop the test; the caller then gets an empty
// string.
std::string ReadKeyFile(const char* file) {
  std::ifstream in(std::string(TARNWICK_TEST_KEYS_DIR) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing test key " << file;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two uppercase digits a byte, high half first, leading zeros kept: bytes 0x0F 0xA0 give "0FA0".
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t index = 0; index < count; ++index) {
    text += kDigits[bytes[index] >> 4];
    text += kDigits[bytes[index] & 0x0F];
  }
  return text;
}

// Releases run newest first, because an iterator is made from a list and a list from a set. The
// base's TearDown must come last: it frees the context and then counts the objects still alive.
// Each release is taken off the queue before it runs.
void KeyTest::TearDown() {
  while (!releases_.empty()) {
    const auto release = std::move(releases_.back());
    releases_.pop_back();
    release();
  }
  EngineTest::TearDown();
}

// The number of parts is known only at run time, so the variadic entry is called through
// CallVariadic, which closes the arguments with the end marker. The finished list is freed at the
// end of the test.
OptionListRef KeyTest::Build(const OptionLists& parts) {
  OptionListRef list = nullptr;
  const auto result = static_cast<SdkError>(
      CallVariadic(EntryAddress(sdk().PGPBuildOptionList), false, {context(), &list}, parts, Closing::WithEndMarker));
  EXPECT_EQ(result, 0) << "building an option list";  // the parts went with the call
  return Keep(list);
}

// The length is passed explicitly, so binary key data may hold zero bytes.
OptionListRef KeyTest::InputList(const std::string& data) {
  return Build({sdk().PGPOInputBuffer(context(), data.data(), static_cast<std::uint32_t>(data.size()))});
}

// One generation imports straight into a key set; the other imports into a key database, whose
// root set is then handed out. The caller never frees the set, as its release is queued here.
SdkError KeyTest::TryImport(const std::string& data, KeySetRef* set) {
  *set = nullptr;
  const OptionListRef input = InputList(data);
  if (KeySets()) {
    const SdkError result = sdk().PGPImportKeySet(context(), set, input, OptionListEnd());
    if (result == 0) {
      // The handle is copied for the release, since the caller's variable behind set may be gone
      // by TearDown.
      const KeySetRef imported = *set;
      AtEnd([this, imported] { EXPECT_EQ(sdk().PGPFreeKeySet(imported), 0); });
    }
    return result;
  }
  SdkAbi::KeyDBRef db = nullptr;
  const SdkError result = sdk().PGPImport(context(), &db, input, sdk().PGPOLastOption(context()));
  if (result != 0) return result;
  // As the component releases it: the root set first, then the database.
  *set = sdk().PGPPeekKeyDBRootKeySet(db);
  const KeySetRef root = *set;
  AtEnd([this, db, root] {
    EXPECT_EQ(sdk().PGPFreeKeySet(root), 0);
    EXPECT_EQ(sdk().PGPFreeKeyDB(db), 0);
  });
  // An import that succeeds but yields no root set is reported as an error, so a result of 0 here
  // comes with a usable handle.
  return *set != nullptr ? 0 : TarnwickEngine::kPGPError_InternalError;
}

KeySetRef KeyTest::Import(const std::string& data) {
  KeySetRef set = nullptr;
  EXPECT_EQ(TryImport(data, &set), 0) << "importing keys";
  return set;
}

std::uint32_t KeyTest::Count(KeySetRef set) {
  // Starts at a value no test set reaches, so a failed count cannot pass for an empty set.
  std::uint32_t count = 0xFFFFFFFF;
  EXPECT_EQ(sdk().PGPCountKeys(set, &count), 0);
  return count;
}

// The list is queued for release only when the call made one; the test may therefore try orders
// that are expected to fail.
SdkError KeyTest::Order(KeySetRef set, std::int32_t order, KeyListRef* list) {
  const SdkError result =
      KeySets() ? sdk().keySet.PGPOrderKeySet(set, order, list) : sdk().keyDB.PGPOrderKeySet(set, order, 0, list);
  if (result == 0) {
    const KeyListRef made = *list;
    AtEnd([this, made] { EXPECT_EQ(sdk().PGPFreeKeyList(made), 0); });
  }
  return result;
}

// Each call makes a list and an iterator of its own, so one walk does not move another's position.
KeyIterRef KeyTest::Iterate(KeySetRef set) {
  KeyListRef list = nullptr;
  EXPECT_EQ(Order(set, kOrderByUserID, &list), 0);
  KeyIterRef iter = nullptr;
  EXPECT_EQ(sdk().PGPNewKeyIter(list, &iter), 0);
  if (iter != nullptr) AtEnd([this, iter] { EXPECT_EQ(sdk().PGPFreeKeyIter(iter), 0); });
  return iter;
}

// The database generation has one stepping call for keys, subkeys and user IDs, told apart by the
// object kind; the key set generation has a call for each.
SdkError KeyTest::NextKey(KeyIterRef iter, KeyObjRef* key) {
  return KeySets() ? sdk().PGPKeyIterNext(iter, key) : sdk().PGPKeyIterNextKeyDBObj(iter, SdkAbi::kObjectKindKey, key);
}

SdkError KeyTest::NextSubKey(KeyIterRef iter, KeyObjRef* subKey) {
  return KeySets() ? sdk().PGPKeyIterNextSubKey(iter, subKey)
                   : sdk().PGPKeyIterNextKeyDBObj(iter, SdkAbi::kObjectKindSubKey, subKey);
}

SdkError KeyTest::NextUserID(KeyIterRef iter, KeyObjRef* userID) {
  return KeySets() ? sdk().keySet.PGPKeyIterNextUserID(iter, userID)
                   : sdk().PGPKeyIterNextKeyDBObj(iter, SdkAbi::kObjectKindUserID, userID);
}

// Keys come in user ID order, and the walk ends at the first nonzero result.
std::vector<KeyObjRef> KeyTest::OrderedKeys(KeySetRef set) {
  const KeyIterRef iter = Iterate(set);
  std::vector<KeyObjRef> keys;
  KeyObjRef key = nullptr;
  while (NextKey(iter, &key) == 0) keys.push_back(key);
  return keys;
}

KeyObjRef KeyTest::FirstKey(KeySetRef set) {
  const auto keys = OrderedKeys(set);
  EXPECT_FALSE(keys.empty()) << "the set has no key";
  return keys.empty() ? nullptr : keys.front();
}

// Subkeys are read from the key the iterator stands on, so the walk first steps to the wanted one.
// With keys A, B, C and B wanted, it stops after two steps and then collects B's subkeys.
std::vector<KeyObjRef> KeyTest::SubKeysOf(KeySetRef set, KeyObjRef wanted) {
  const KeyIterRef iter = Iterate(set);
  KeyObjRef key = nullptr;
  while (NextKey(iter, &key) == 0 && key != wanted) {
  }
  // The check on key below keeps the list empty when the walk ran out without meeting the wanted
  // key.
  std::vector<KeyObjRef> subKeys;
  KeyObjRef subKey = nullptr;
  while (key == wanted && NextSubKey(iter, &subKey) == 0) subKeys.push_back(subKey);
  return subKeys;
}

// The same walk as SubKeysOf: the iterator must stand on the wanted key before its user IDs are
// asked for.
std::vector<KeyObjRef> KeyTest::UserIDsOf(KeySetRef set, KeyObjRef wanted) {
  const KeyIterRef iter = Iterate(set);
  KeyObjRef key = nullptr;
  while (NextKey(iter, &key) == 0 && key != wanted) {
  }
  std::vector<KeyObjRef> userIDs;
  KeyObjRef userID = nullptr;
  while (key == wanted && NextUserID(iter, &userID) == 0) userIDs.push_back(userID);
  return userIDs;
}

KeyObjRef KeyTest::FirstSubKey(KeySetRef set, KeyObjRef key) {
  const auto subKeys = SubKeysOf(set, key);
  EXPECT_FALSE(subKeys.empty()) << "the key has no subkey";
  return subKeys.empty() ? nullptr : subKeys.front();
}

KeyObjRef KeyTest::FirstUserID(KeySetRef set, KeyObjRef key) {
  const auto userIDs = UserIDsOf(set, key);
  EXPECT_FALSE(userIDs.empty()) << "the key has no user ID";
  return userIDs.empty() ? nullptr : userIDs.front();
}

// A Property carries a number for each generation, and the two must not be mixed: keySet goes with
// the key set calls, keyDB with the database calls.
SdkError KeyTest::KeyBoolean(KeyObjRef key, Property property, SdkAbi::PGPBool* value) {
  return KeySets() ? sdk().keySet.PGPGetKeyBoolean(key, property.keySet, value)
                   : sdk().keyDB.PGPGetKeyDBObjBooleanProperty(key, property.keyDB, value);
}

SdkError KeyTest::KeyNumber(KeyObjRef key, Property property, std::int32_t* value) {
  return KeySets() ? sdk().keySet.PGPGetKeyNumber(key, property.keySet, value)
                   : sdk().keyDB.PGPGetKeyDBObjNumericProperty(key, property.keyDB, value);
}

SdkError KeyTest::KeyTime(KeyObjRef key, Property property, SdkAbi::PGPTime* value) {
  return KeySets() ? sdk().keySet.PGPGetKeyTime(key, property.keySet, value)
                   : sdk().keyDB.PGPGetKeyDBObjTimeProperty(key, property.keyDB, value);
}

// The generations order the arguments differently: size before buffer in the key set calls, buffer
// before size in the database call.
SdkError KeyTest::KeyData(KeyObjRef key, Property property, std::uint32_t size, void* buffer,
                          std::uint32_t* length) {
  if (KeySets()) {
    // The user-ID text has a call of its own in this generation.
    if (property.keySet == kUserIDText.keySet) {
      return sdk().keySet.PGPGetUserIDStringBuffer(key, property.keySet, size, static_cast<char*>(buffer), length);
    }
    return sdk().keySet.PGPGetKeyPropertyBuffer(key, property.keySet, size, buffer, length);
  }
  return sdk().keyDB.PGPGetKeyDBObjDataProperty(key, property.keyDB, buffer, size, length);
}

// Key sets have separate calls for subkeys. The database uses the same call as for keys, so there
// only the property number tells what is read.
SdkError KeyTest::SubKeyBoolean(KeyObjRef subKey, Property property, SdkAbi::PGPBool* value) {
  return KeySets() ? sdk().PGPGetSubKeyBoolean(subKey, property.keySet, value)
                   : sdk().keyDB.PGPGetKeyDBObjBooleanProperty(subKey, property.keyDB, value);
}

SdkError KeyTest::SubKeyNumber(KeyObjRef subKey, Property property, std::int32_t* value) {
  return KeySets() ? sdk().PGPGetSubKeyNumber(subKey, property.keySet, value)
                   : sdk().keyDB.PGPGetKeyDBObjNumericProperty(subKey, property.keyDB, value);
}

SdkError KeyTest::SubKeyTime(KeyObjRef subKey, Property property, SdkAbi::PGPTime* value) {
  return KeySets() ? sdk().PGPGetSubKeyTime(subKey, property.keySet, value)
                   : sdk().keyDB.PGPGetKeyDBObjTimeProperty(subKey, property.keyDB, value);
}

// Size and buffer change places between the generations here too.
SdkError KeyTest::PrimaryUserIDName(KeyObjRef key, std::uint32_t size, char* buffer, std::uint32_t* length) {
  return KeySets() ? sdk().keySet.PGPGetPrimaryUserIDNameBuffer(key, size, buffer, length)
                   : sdk().keyDB.PGPGetPrimaryUserIDName(key, buffer, size, length);
}

// The database has no key ID call in use here; the ID is read as a data property straight into the
// structure's bytes.
SdkError KeyTest::KeyIDOf(KeyObjRef key, SdkAbi::KeyID* id) {
  if (KeySets()) return sdk().PGPGetKeyIDFromKey(key, id);
  std::uint32_t length = 0;
  return sdk().keyDB.PGPGetKeyDBObjDataProperty(key, DBNumber::kKeyPropertyKeyID, id->bytes, sizeof(id->bytes),
                                                &length);
}

// The database numbers a subkey's ID as a property of its own, distinct from the key's.
SdkError KeyTest::SubKeyIDOf(KeyObjRef subKey, SdkAbi::KeyID* id) {
  if (KeySets()) return sdk().PGPGetKeyIDFromSubKey(subKey, id);
  std::uint32_t length = 0;
  return sdk().keyDB.PGPGetKeyDBObjDataProperty(subKey, DBNumber::kSubKeyPropertyKeyID, id->bytes, sizeof(id->bytes),
                                                &length);
}

bool KeyTest::Flag(KeyObjRef key, Property property) {
  // 2 is neither false nor true, so a call that reports success without writing the value fails
  // the range check below.
  SdkAbi::PGPBool value = 2;
  EXPECT_EQ(KeyBoolean(key, property, &value), 0) << "boolean property " << Number(property);
  EXPECT_LE(value, 1);
  return value != 0;
}

std::string KeyTest::FingerprintHex(KeyObjRef key) {
  std::uint8_t buffer[254] = {};
  std::uint32_t length = 0;
  EXPECT_EQ(KeyData(key, kFingerprint, sizeof(buffer), buffer, &length), 0);
  // Clipped to the buffer, so a larger reported length cannot make Hex read past it: 300 would
  // give 254 bytes.
  return Hex(buffer, std::min<std::size_t>(length, sizeof(buffer)));
}

std::string KeyTest::KeyIDHex(KeyObjRef key) {
  SdkAbi::KeyID id{};
  EXPECT_EQ(KeyIDOf(key, &id), 0);
  return Hex(id.bytes, 8);
}

std::string KeyTest::UserIDText(KeyObjRef userID) {
  char buffer[1024] = {};
  std::uint32_t length = 0;
  EXPECT_EQ(KeyData(userID, kUserIDText, sizeof(buffer), buffer, &length), 0);
  // The text ends at its first zero byte, or at the buffer's end when there is none; the reported
  // length plays no part.
  return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

std::string KeyTest::PrimaryUserID(KeyObjRef key) {
  char buffer[255] = {};
  std::uint32_t length = 0;
  // The call is told of 254 of the 255 bytes, so the last one stays outside the stated size.
  EXPECT_EQ(PrimaryUserIDName(key, 254, buffer, &length), 0);
  return std::string(buffer, std::min<std::size_t>(length, 254));
}

std::vector<std::string> KeyTest::UserIDTexts(KeySetRef set, KeyObjRef key) {
  std::vector<std::string> texts;
  for (KeyObjRef userID : UserIDsOf(set, key)) texts.push_back(UserIDText(userID));
  return texts;
}

// A null passphrase adds no passphrase option at all, while an empty one is still passed on as an
// option.
SdkError KeyTest::AddUserID(KeyObjRef key, const std::string& userID, const char* passphrase) {
  OptionLists lists;
  if (passphrase != nullptr) lists.push_back(sdk().PGPOPassphrase(context(), passphrase));
  return static_cast<SdkError>(
      CallVariadic(EntryAddress(sdk().PGPAddUserID), false, {key, const_cast<char*>(userID.c_str())}, lists,
                   Closing::WithEndMarker));
}

SdkError KeyTest::RemoveUserID(KeyObjRef userID) {
  return KeySets() ? sdk().keySet.PGPRemoveUserID(userID) : sdk().keyDB.PGPDeleteKeyDBObj(userID);
}

// The key set call takes no passphrase, so the argument counts only for the database generation.
SdkError KeyTest::SetPrimaryUserID(KeyObjRef userID, const char* passphrase) {
  if (KeySets()) return sdk().keySet.PGPSetPrimaryUserID(userID);
  OptionLists lists;
  if (passphrase != nullptr) lists.push_back(sdk().PGPOPassphrase(context(), passphrase));
  return static_cast<SdkError>(CallVariadic(EntryAddress(sdk().keyDB.PGPSetPrimaryUserID), false, {userID}, lists,
                                            Closing::WithEndMarker));
}

// The exported text is cleared first, so it stays empty when the export yields no block.
SdkError KeyTest::TryExport(KeySetRef set, const ExportRequest& request, std::string* exported) {
  exported->clear();
  void* block = nullptr;
  std::uint32_t length = 0;
  // The option is given the addresses of block and length, which the export fills in; both must
  // outlive the export call.
  OptionLists parts{sdk().PGPOAllocatedOutputBuffer(context(), &block, 0x7FFFFFFF, &length)};
  if (request.privateKeys) parts.push_back(sdk().PGPOExportPrivateKeys(context(), 1));
  // Leaving the option out is a case apart from passing 0: without it the library's default
  // decides about armor.
  if (request.giveArmorOption) parts.push_back(sdk().PGPOArmorOutput(context(), request.armor ? 1 : 0));
  if (request.version != nullptr) parts.push_back(sdk().PGPOVersionString(context(), request.version));
  const OptionListRef options = Build(parts);
  SdkError result = 0;
  if (KeySets()) {
    // Here the set is an argument of its own and does not enter the list, which can wait for
    // TearDown to be freed.
    result = sdk().PGPExportKeySet(set, options, OptionListEnd());
  } else {
    // As the component does it, without looking at the result. The list now
    // holds the set (and so its database): it goes right after the export.
    sdk().PGPAppendOptionList(options, sdk().PGPOExportKeySet(context(), set), OptionListEnd());
    result = sdk().PGPExport(context(), options, sdk().PGPOLastOption(context()));
    sdk().PGPFreeOptionList(options);
  }
  // The block is released whatever the result was, and copied by length because unarmored output
  // may hold zero bytes.
  if (block != nullptr) {
    exported->assign(static_cast<const char*>(block), length);
    EXPECT_EQ(sdk().PGPFreeData(block), 0);
  }
  return result;
}

std::string KeyTest::Export(KeySetRef set, const ExportRequest& request) {
  std::string exported;
  EXPECT_EQ(TryExport(set, request, &exported), 0) << "exporting the set";
  return exported;
}

}  // namespace KeyTesting
