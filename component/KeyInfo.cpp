/*
 * Reads the properties of the first key in a key text into a record, together with its subkeys,
 * fresh exports, fingerprint and user ID. GetKeyInfo checks the text and passes its bytes to
 * GetKeyInfoFromBuffer, which imports them, orders the set by user ID and walks it with one
 * iterator: first to the key, then on to its subkeys through FillSubKeyInfo. The two SDK
 * generations number and reach properties differently, so the reads branch on KeySetApi(). The
 * key's own flags must be filled before its subkeys, because the key-database branch copies two of
 * them.
 */
#include "component/KeyInfo.h"

#include <algorithm>
#include <chrono>

#include "component/CallScope.h"
#include "component/Counts.h"
#include "component/KeyExport.h"
#include "component/KeyImport.h"
#include "component/SdkHandles.h"
#include "engine/abi/KeyProperties.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;

// Property numbers: key-set generation first, key-database generation second.
struct Property {
  std::int32_t keySet;
  std::int32_t keyDB;
  // Asked at each use, so the pairs below can be compile-time constants although the generation is
  // only known at run time.
  std::int32_t Current() const { return KeySetApi() ? keySet : keyDB; }
};

namespace SetNumber = SdkAbi::KeySet;
namespace DBNumber = SdkAbi::KeyDB;

// These pairs fit keys. For a subkey only the keySet half applies; the key-database generation has
// separate kSubKeyProperty numbers, so Current() must not be used there.
constexpr Property kFingerprint{SetNumber::kPropertyFingerprint, DBNumber::kKeyPropertyFingerprint};
constexpr Property kAlgorithm{SetNumber::kPropertyAlgorithm, DBNumber::kKeyPropertyAlgorithm};
constexpr Property kCreation{SetNumber::kPropertyCreation, DBNumber::kKeyPropertyCreation};
constexpr Property kExpiration{SetNumber::kPropertyExpiration, DBNumber::kKeyPropertyExpiration};
constexpr Property kIsSecret{SetNumber::kPropertyIsSecret, DBNumber::kKeyPropertyIsSecret};
constexpr Property kIsRevoked{SetNumber::kPropertyIsRevoked, DBNumber::kKeyPropertyIsRevoked};
constexpr Property kIsDisabled{SetNumber::kPropertyIsDisabled, DBNumber::kKeyPropertyIsDisabled};
constexpr Property kIsExpired{SetNumber::kPropertyIsExpired, DBNumber::kKeyPropertyIsExpired};

// Writes flag only when the read succeeds; after a failure it keeps its earlier value.
// Key-database subkeys are read through here too.
bool ReadFlag(KeyObjRef key, std::int32_t property, bool& flag) {
  PGPBool value = 0;
  if (Failed(PGPGetKeyBoolean(key, property, &value))) return false;
  flag = value != 0;
  return true;
}

// The counterpart for subkeys of the key-set generation, which are read through their own SDK
// call.
bool ReadSubKeyFlag(KeyObjRef subKey, std::int32_t property, bool& flag) {
  PGPBool value = 0;
  if (Failed(PGPGetSubKeyBoolean(subKey, property, &value))) return false;
  flag = value != 0;
  return true;
}

// Without an expiration date is left as it was, which is 0 in a fresh record, so hasExpiration has
// to be checked before the date is used.
void SetExpiration(PGPTime expiration, bool& hasExpiration, TDate& date) {
  const TDate day = DateOfSdkTime(expiration);
  hasExpiration = expiration != NoExpiration;
  if (hasExpiration) date = day;
}

// Tries a fixed buffer first and repeats the call with one of the reported length only when the
// SDK says the first was too small. The test for length > 0 keeps length - 1 from wrapping round.
std::string PrimaryUserID(KeyObjRef key) {
  std::string userID(255, '\0');
  std::uint32_t length = 0;
  SdkError error = PGPGetPrimaryUserIDNameBuffer(key, 254, userID.data(), &length);
  if (error == Codes::kPGPError_BufferTooSmall && length > 0) {
    userID.assign(length, '\0');
    error = PGPGetPrimaryUserIDNameBuffer(key, length - 1, userID.data(), &length);
  }
  // Cuts off the unused zero bytes; the minimum keeps a reported length beyond the buffer from
  // growing the string.
  userID.resize(std::min<std::size_t>(length, userID.size()));
  return userID;
}

}  // namespace

// Counts days from day zero, 30 December 1899: 1 January 1900 gives 2 and 1 January 1970 gives
// 25569.
TDate DateOfSdkTime(PGPTime time) {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  PGPGetYMDFromPGPTime(time, &year, &month, &day);
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  // Month and day 0, the starting values, are no valid date, so a conversion that fills in nothing
  // ends here with 0.
  if (!date.ok()) return 0;
  constexpr std::chrono::sys_days kDayZero{std::chrono::year{1899} / 12 / 30};
  return static_cast<TDate>((std::chrono::sys_days{date} - kDayZero).count());
}

// Replaces Text rather than appending to it; null Data leaves it empty whatever Count says.
void BytesToHex(const std::uint8_t* Data, std::uint32_t Count, std::string& Text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Text.clear();
  if (Data == nullptr) return;
  Text.reserve(Count * 2 + Count / 2);
  for (std::uint32_t i = 0; i < Count; ++i) {
    Text += kDigits[Data[i] >> 4];
    Text += kDigits[Data[i] & 0x0F];
    // A space follows every second byte except the last one: 1A 2B 3C becomes "1A2B 3C", with the
    // space added at i = 1 and none after i = 2.
    if (i % 2 == 1 && i + 1 < Count) Text += ' ';
  }
}

// Stops at the first property that cannot be read, so after false Entry may be partly filled. Key
// must already hold its IsSecret and Boolean63.
bool FillSubKeyInfo(KeyObjRef SubKey, TPGPSubKeyInfoRec& Entry, const TPGPKeyInfoRec& Key) {
  return Call([&] {
    PGPTime creation = 0;
    PGPTime expiration = 0;
    if (KeySetApi()) {
      if (Failed(PGPGetKeyIDFromSubKey(SubKey, &Entry.KeyID))) return false;
      if (Failed(PGPGetSubKeyNumber(SubKey, kAlgorithm.keySet, &Entry.Number20))) return false;
      if (!ReadSubKeyFlag(SubKey, kIsSecret.keySet, Entry.IsSecret)) return false;
      if (!ReadSubKeyFlag(SubKey, kIsDisabled.keySet, Entry.Boolean63)) return false;
      if (!ReadSubKeyFlag(SubKey, kIsExpired.keySet, Entry.Boolean65)) return false;
      if (!ReadSubKeyFlag(SubKey, kIsRevoked.keySet, Entry.Boolean62)) return false;
      if (Failed(PGPGetSubKeyTime(SubKey, kCreation.keySet, &creation))) return false;
      Entry.CreationDate = DateOfSdkTime(creation);
      if (Failed(PGPGetSubKeyTime(SubKey, kExpiration.keySet, &expiration))) return false;
    } else {
      // In this generation a subkey is read with the key functions, but with the subkey property
      // numbers.
      std::uint32_t length = 0;
      if (Failed(PGPGetKeyPropertyBuffer(SubKey, DBNumber::kSubKeyPropertyKeyID, sizeof Entry.KeyID, &Entry.KeyID,
                                         &length))) {
        return false;
      }
      if (Failed(PGPGetKeyNumber(SubKey, DBNumber::kSubKeyPropertyAlgorithm, &Entry.Number20))) return false;
      // Both flags come from the owning key here, not from the subkey.
      Entry.IsSecret = Key.IsSecret;
      Entry.Boolean63 = Key.Boolean63;
      if (!ReadFlag(SubKey, DBNumber::kSubKeyPropertyIsExpired, Entry.Boolean65)) return false;
      if (!ReadFlag(SubKey, DBNumber::kSubKeyPropertyIsRevoked, Entry.Boolean62)) return false;
      if (Failed(PGPGetKeyTime(SubKey, DBNumber::kSubKeyPropertyCreation, &creation))) return false;
      Entry.CreationDate = DateOfSdkTime(creation);
      if (Failed(PGPGetKeyTime(SubKey, DBNumber::kSubKeyPropertyExpiration, &expiration))) return false;
    }
    SetExpiration(expiration, Entry.HasExpiration, Entry.ExpirationDate);
    return true;
  });
}

// The nested GetKeyInfoFromBuffer opens a scope of its own, but only the outermost one settles the
// thread's last error. The early exits clear Info themselves because they never reach the clearing
// done there.
bool GetKeyInfo(const std::string& KeyText, TPGPKeyInfoRec& Info) {
  return Call([&] {
    if (KeyText.empty()) {
      Info = TPGPKeyInfoRec{};
      return Fail(Codes::kPGPError_BadParams, "the key text is empty");
    }
    const std::optional<std::int32_t> length = FitCount<std::int32_t>(KeyText.size());
    if (!length) {
      Info = TPGPKeyInfoRec{};
      return Fail(Codes::kPGPError_BadParams, kTooLong);
    }
    return GetKeyInfoFromBuffer(reinterpret_cast<const std::uint8_t*>(KeyText.data()), *length, Info);
  });
}

// Info is cleared first and then filled step by step, so after false it can hold the fields read
// up to that point; rely on it only after true.
bool GetKeyInfoFromBuffer(const std::uint8_t* Data, std::int32_t Length, TPGPKeyInfoRec& Info) {
  return Call([&] {
    Info = TPGPKeyInfoRec{};
    const std::optional<std::uint32_t> dataLength = FitCount<std::uint32_t>(Length);
    if (!dataLength) return Fail(Codes::kPGPError_BadParams, "the key text's length is negative");
    const ContextRef context = GetContext();
    if (context == nullptr) return FailWithoutContext();

    // Released in reverse: the key handle, the iterator, the list, the imported set.
    ImportedKeySet keySet;
    KeyListHandle list;
    KeyIterHandle iter;
    KeyHandle key;
    if (!ImportKeys(context, {Data}, {*dataLength}, *keySet.Out())) return false;
    if (Failed(PGPOrderKeySet(keySet.Get(), SdkAbi::kOrderByUserID, list.Out()))) return false;
    if (Failed(PGPNewKeyIter(list.Get(), iter.Out()))) return false;
    // Moves the iterator onto the first key in user ID order. The subkey loop below continues from
    // this position, so the iterator must not be moved in between.
    const SdkError first = KeySetApi() ? PGPKeyIterNext(iter.Get(), key.Out())
                                       : PGPKeyIterNextKeyDBObj(iter.Get(), SdkAbi::kObjectKindKey, key.Out());
    if (first != 0) return Fail(first, "the key text holds no key");

    if (KeySetApi()) {
      PGPGetKeyIDFromKey(key.Get(), &Info.KeyID);
    } else {
      std::uint32_t length = 0;
      PGPGetKeyPropertyBuffer(key.Get(), DBNumber::kKeyPropertyKeyID, sizeof Info.KeyID, &Info.KeyID, &length);
    }
    PGPTime time = 0;
    if (Failed(PGPGetKeyTime(key.Get(), kCreation.Current(), &time))) return false;
    Info.CreationDate = DateOfSdkTime(time);
    if (Failed(PGPGetKeyTime(key.Get(), kExpiration.Current(), &time))) return false;
    SetExpiration(time, Info.HasExpiration, Info.ExpirationDate);
    if (Failed(PGPGetKeyNumber(key.Get(), kAlgorithm.Current(), &Info.Number20))) return false;
    if (!ReadFlag(key.Get(), kIsSecret.Current(), Info.IsSecret)) return false;
    if (!ReadFlag(key.Get(), kIsExpired.Current(), Info.Boolean65)) return false;
    if (!ReadFlag(key.Get(), kIsRevoked.Current(), Info.Boolean62)) return false;
    if (!ReadFlag(key.Get(), kIsDisabled.Current(), Info.Boolean63)) return false;

    // A nonzero result ends the list, whatever its code, and does not fail the call. A null subkey
    // with result 0 is skipped.
    for (;;) {
      KeyObjRef subKey = nullptr;
      const SdkError next = KeySetApi() ? PGPKeyIterNextSubKey(iter.Get(), &subKey)
                                        : PGPKeyIterNextKeyDBObj(iter.Get(), SdkAbi::kObjectKindSubKey, &subKey);
      if (next != 0) break;
      if (subKey == nullptr) continue;
      // The entry is added before it is filled, so a failed read returns with the incomplete entry
      // still last in the list.
      Info.SubKeys.emplace_back();
      if (!FillSubKeyInfo(subKey, Info.SubKeys.back(), Info)) return false;
    }

    // PrivateKeyExport stays empty for a key without its secret part. Both exports are made from
    // the imported set, so keySet must still be held here.
    if (Info.IsSecret) Info.PrivateKeyExport = ExportKeySet(context, keySet.Get(), {.privateKeys = true});
    Info.PublicKeyExport = ExportKeySet(context, keySet.Get(), {});

    // The length is capped at the 254 bytes offered to the SDK, so BytesToHex cannot read past the
    // buffer. A 20-byte fingerprint becomes ten groups, 49 characters with the spaces.
    std::vector<std::uint8_t> fingerprint(255);
    std::uint32_t length = 0;
    if (PGPGetKeyPropertyBuffer(key.Get(), kFingerprint.Current(), 254, fingerprint.data(), &length) == 0) {
      BytesToHex(fingerprint.data(), std::min<std::uint32_t>(length, 254), Info.Fingerprint);
    }
    Info.UserID = PrimaryUserID(key.Get());
    return true;
  });
}

}  // namespace Tarnwick
