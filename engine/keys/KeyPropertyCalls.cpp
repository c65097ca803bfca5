// Properties of keys, subkeys and user IDs, by number, from one table.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/KeyProperties.h"
#include "engine/core/EngineError.h"
#include "engine/keys/KeyCalls.h"
#include "engine/keys/KeyObjects.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::KeyCalls {
namespace {

// Which numbering a call uses: the key-set generation's entries (and the
// subkey calls both libraries share), or the key-database generation's.
enum class Numbering { KeySet, KeyDB };
// The kind of value a call hands out. It is part of the lookup, so asking for a creation time
// through a numeric call finds no row and fails, instead of returning a value of the wrong type.
enum class ValueType { Boolean, Number, Time, Data };
// What is read from the key, whatever number was used to ask for it. Several rows may share one
// field, as the two fingerprint numbers of the database numbering do.
enum class Field { Fingerprint, KeyIDRecord, Algorithm, Creation, Expiration, Secret, Revoked, Disabled, Expired, Text };

// The first four members are what Resolve matches, the last is its answer. A property is offered
// only for the kinds in its row: in the database numbering a subkey has no row for its fingerprint
// or for being secret, so both requests fail.
struct PropertyRow {
  Numbering numbering;
  KindSet kinds;
  std::int32_t number;
  ValueType type;
  Field field;
};

constexpr KindSet kKeys{ObjectKind::Key};
constexpr KindSet kSubKeys{ObjectKind::SubKey};
constexpr KindSet kKeysAndSubKeys{ObjectKind::Key, ObjectKind::SubKey};
constexpr KindSet kUserIDs{ObjectKind::UserID};

namespace SetNumber = SdkAbi::KeySet;
namespace DBNumber = SdkAbi::KeyDB;

constexpr Numbering kSet = Numbering::KeySet;
constexpr Numbering kDB = Numbering::KeyDB;

// clang-format off
constexpr PropertyRow kProperties[] = {
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyFingerprint,      ValueType::Data,    Field::Fingerprint},
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyAlgorithm,        ValueType::Number,  Field::Algorithm},
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyCreation,         ValueType::Time,    Field::Creation},
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyExpiration,       ValueType::Time,    Field::Expiration},
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyIsSecret,         ValueType::Boolean, Field::Secret},
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyIsRevoked,        ValueType::Boolean, Field::Revoked},
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyIsDisabled,       ValueType::Boolean, Field::Disabled},
    {kSet, kKeysAndSubKeys, SetNumber::kPropertyIsExpired,        ValueType::Boolean, Field::Expired},
    {kSet, kUserIDs,        SetNumber::kUserIDPropertyName,       ValueType::Data,    Field::Text},

    {kDB,  kKeys,           SetNumber::kPropertyFingerprint,      ValueType::Data,    Field::Fingerprint},
    {kDB,  kKeys,           DBNumber::kKeyPropertyFingerprint,    ValueType::Data,    Field::Fingerprint},
    {kDB,  kKeys,           DBNumber::kKeyPropertyKeyID,          ValueType::Data,    Field::KeyIDRecord},
    {kDB,  kKeys,           DBNumber::kKeyPropertyAlgorithm,      ValueType::Number,  Field::Algorithm},
    {kDB,  kKeys,           DBNumber::kKeyPropertyCreation,       ValueType::Time,    Field::Creation},
    {kDB,  kKeys,           DBNumber::kKeyPropertyExpiration,     ValueType::Time,    Field::Expiration},
    {kDB,  kKeys,           DBNumber::kKeyPropertyIsSecret,       ValueType::Boolean, Field::Secret},
    {kDB,  kKeys,           DBNumber::kKeyPropertyIsRevoked,      ValueType::Boolean, Field::Revoked},
    {kDB,  kKeys,           DBNumber::kKeyPropertyIsDisabled,     ValueType::Boolean, Field::Disabled},
    {kDB,  kKeys,           DBNumber::kKeyPropertyIsExpired,      ValueType::Boolean, Field::Expired},
    {kDB,  kSubKeys,        DBNumber::kSubKeyPropertyKeyID,       ValueType::Data,    Field::KeyIDRecord},
    {kDB,  kSubKeys,        DBNumber::kSubKeyPropertyAlgorithm,   ValueType::Number,  Field::Algorithm},
    {kDB,  kSubKeys,        DBNumber::kSubKeyPropertyCreation,    ValueType::Time,    Field::Creation},
    {kDB,  kSubKeys,        DBNumber::kSubKeyPropertyExpiration,  ValueType::Time,    Field::Expiration},
    {kDB,  kSubKeys,        DBNumber::kSubKeyPropertyIsRevoked,   ValueType::Boolean, Field::Revoked},
    {kDB,  kSubKeys,        DBNumber::kSubKeyPropertyIsExpired,   ValueType::Boolean, Field::Expired},
    {kDB,  kUserIDs,        DBNumber::kUserIDPropertyName,        ValueType::Data,    Field::Text},
};
// clang-format on

// The SDK's (OpenPGP's) public-key algorithm numbers of RNP's algorithm names.
struct AlgorithmName {
  const char* name;
  // Handed out unchanged as the value of the algorithm property.
  std::int32_t number;
};
constexpr AlgorithmName kAlgorithms[] = {
    {"RSA", SdkAbi::kAlgorithmRSA},     {"ELGAMAL", SdkAbi::kAlgorithmElGamal}, {"DSA", SdkAbi::kAlgorithmDSA},
    {"ECDH", SdkAbi::kAlgorithmECDH},   {"ECDSA", SdkAbi::kAlgorithmECDSA},     {"EDDSA", SdkAbi::kAlgorithmEdDSA},
    {"SM2", SdkAbi::kAlgorithmSM2},
};

// An object looked up for a property: the row that answers it and the RNP key
// it is read from (the subkey for a subkey, else the primary key).
struct PropertySource {
  // Copied from the row, so the readers below need not know the number or the numbering.
  Field field;
  // Holds the database, to which the RNP key belongs, and the object, whose text a user ID
  // property returns.
  ResolvedKeyObject resolved;
  Rnp::Key key;
};

// The common start of all calls that take a property number. The handle is checked first, against
// the kinds the call accepts, then the table is searched with the object's actual kind, and last
// the RNP key is located. A stale handle, a kind not accepted, a number without a row and a key no
// longer in the database all end in an exception, before any value is read.
PropertySource Resolve(SdkAbi::KeyObjRef handle, KindSet accepted, Numbering numbering, std::int32_t number,
                       ValueType type) {
  ResolvedKeyObject resolved = RequireKeyObject(handle, accepted);
  const ObjectKind kind = resolved.object->Kind();
  // The first row that matches in all four respects wins. The same number may stand in the table
  // again for another numbering or kind, so the number alone does not identify a row.
  const auto row = std::find_if(std::begin(kProperties), std::end(kProperties), [&](const PropertyRow& candidate) {
    return candidate.numbering == numbering && candidate.number == number && candidate.type == type &&
           candidate.kinds.Contains(kind);
  });
  Check(row != std::end(kProperties));
  // Located before resolved is moved into the result, since the lookup needs both the object and
  // the database from it.
  Rnp::Key key = resolved.object->Locate(resolved.db->Ffi());
  return PropertySource{row->field, std::move(resolved), std::move(key)};
}

// RNP names algorithms by text; the name must equal an entry of kAlgorithms exactly. A key whose
// algorithm is not listed gives kPGPError_UnsupportedAlgorithm, not a number of zero.
std::int32_t AlgorithmNumber(rnp_key_handle_t key) {
  char* text = nullptr;
  const rnp_result_t result = rnp_key_get_alg(key, &text);
  // The result code goes in with the text, so a failed call is dealt with before the name is
  // compared.
  const std::string name = Rnp::TakeString(result, text);
  for (const AlgorithmName& algorithm : kAlgorithms) {
    if (name == algorithm.name) return algorithm.number;
  }
  throw EngineError(kPGPError_UnsupportedAlgorithm);
}

PGPTime Creation(rnp_key_handle_t key) {
  std::uint32_t creation = 0;
  Rnp::Require(rnp_key_get_creation(key, &creation));
  return creation;
}

// RNP gives the lifetime after creation; the property is the moment (0 = never).
PGPTime Expiration(rnp_key_handle_t key) {
  std::uint32_t lifetime = 0;
  Rnp::Require(rnp_key_get_expiration(key, &lifetime));
  // Zero must be caught before the addition, or a key that never expires would seem to expire at
  // the moment it was created.
  if (lifetime == 0) return 0;
  // Added in 64 bits, as two 32-bit values can exceed 32 bits together. Creation 1,700,000,000 and
  // a lifetime of 86,400 give 1,700,086,400.
  const std::uint64_t moment = std::uint64_t{Creation(key)} + lifetime;
  // A moment beyond what PGPTime holds becomes its largest value; wrapped round, it would look
  // like a date long past.
  return static_cast<PGPTime>(std::min<std::uint64_t>(moment, std::numeric_limits<PGPTime>::max()));
}

bool BooleanField(const PropertySource& source) {
  rnp_key_handle_t key = source.key.get();
  switch (source.field) {
    case Field::Secret:
      return Rnp::Flag(key, rnp_key_have_secret);
    case Field::Revoked:
      return Rnp::Flag(key, rnp_key_is_revoked);
    case Field::Disabled:
      return false;  // the engine keeps no key ring in which a key could be disabled
    case Field::Expired:
      return Rnp::Expired(key);
    default:
      // Reached only if a row pairs ValueType::Boolean with a field that has no case above; a new
      // boolean row needs its case here.
      throw EngineError(kPGPError_InternalError);
  }
}

// The key ID as its eight raw octets, in the order of the hexadecimal text: sixteen digits, the
// first two becoming bytes[0].
SdkAbi::KeyID KeyIDRecord(rnp_key_handle_t key) {
  SdkAbi::KeyID record{};
  const std::vector<std::uint8_t> id = Rnp::HexBytes(Rnp::KeyIDText(key));
  // The copy below goes by the size of id, so the size is settled first to keep it within the
  // record.
  Check(id.size() == 8, kPGPError_InternalError);
  std::copy(id.begin(), id.end(), record.bytes);
  return record;
}

// Gives the value as a string used as a byte container. Fingerprint and key ID are binary and may
// contain zero octets, so callers must go by size() and not by a terminator.
std::string DataField(const PropertySource& source) {
  switch (source.field) {
    case Field::Fingerprint: {
      // Fingerprints are text inside the engine but raw octets to the caller, which halves the
      // length: 40 digits become 20 octets.
      const std::vector<std::uint8_t> bytes = Rnp::HexBytes(Rnp::Fingerprint(source.key.get()));
      return std::string(bytes.begin(), bytes.end());
    }
    case Field::KeyIDRecord: {
      const SdkAbi::KeyID record = KeyIDRecord(source.key.get());
      return std::string(reinterpret_cast<const char*>(record.bytes), sizeof(record.bytes));
    }
    case Field::Text: {
      // The handle is dropped when its user ID is removed; check it is there still.
      Check(Rnp::FindUserID(source.key.get(), source.resolved.object->UserIDText()) != nullptr);
      return source.resolved.object->UserIDText();
    }
    default:
      throw EngineError(kPGPError_InternalError);
  }
}

// A null buffer is allowed with size zero, which is how a caller asks for the length alone. A null
// buffer with a size is refused before anything is looked up.
void CheckBuffer(const void* buffer, std::uint32_t bufferSize) { Check(buffer != nullptr || bufferSize == 0); }

void SetLength(std::uint32_t* outLength, std::size_t length) {
  // Checked even when the caller wants no length, so a value too long for the 32-bit result never
  // passes with a truncated one.
  Check(length <= std::numeric_limits<std::uint32_t>::max(), kPGPError_InternalError);
  if (outLength != nullptr) *outLength = static_cast<std::uint32_t>(length);
}

// Bytes: all of them or kPGPError_BufferTooSmall with the length needed.
SdkError WriteBytes(const std::string& bytes, void* buffer, std::uint32_t bufferSize, std::uint32_t* outLength) {
  // Nothing is copied when the value does not fit. A 20-octet fingerprint and a buffer of 16 give
  // the error, a length of 20 and an untouched buffer.
  if (bufferSize < bytes.size()) {
    SetLength(outLength, bytes.size());
    return kPGPError_BufferTooSmall;
  }
  // An empty value may come with a null buffer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  SetLength(outLength, bytes.size());
  return kPGPError_NoError;
}

// Text: the characters must fit; the NUL is added only where there is room.
// Too small: kPGPError_BufferTooSmall with the size a terminated copy needs,
// and with cutToFit the buffer full of the text's first bytes (a caller that
// reads up to the first NUL of its buffer sees as much as fitted).
SdkError WriteText(const std::string& text, void* buffer, std::uint32_t bufferSize, std::uint32_t* outLength,
                   bool cutToFit) {
  auto* out = static_cast<char*>(buffer);
  // For the five characters of "Alice", a buffer of 4 is too small and the length reported is 6. A
  // buffer of 5 succeeds without a NUL, one of 6 succeeds with it, and both report 5.
  if (bufferSize < text.size()) {
    // The cut is made at a byte, so it may fall inside a multi-byte character, and no NUL is
    // written after it.
    if (cutToFit && bufferSize > 0) std::memcpy(out, text.data(), bufferSize);
    SetLength(outLength, text.size() + 1);
    return kPGPError_BufferTooSmall;
  }
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  if (bufferSize > text.size()) out[text.size()] = '\0';
  // On success the NUL is not counted, unlike in the size reported above for a buffer that is too
  // small.
  SetLength(outLength, text.size());
  return kPGPError_NoError;
}

SdkError WriteData(const PropertySource& source, void* buffer, std::uint32_t bufferSize, std::uint32_t* outLength) {
  const std::string value = DataField(source);
  // The field picks the writer: only a user ID's text is terminated or cut. A cut fingerprint
  // would look like a whole one, so binary values are written whole or not at all.
  return source.field == Field::Text ? WriteText(value, buffer, bufferSize, outLength, true)
                                     : WriteBytes(value, buffer, bufferSize, outLength);
}

SdkError GetBoolean(KeyObjRef object, KindSet accepted, Numbering numbering, std::int32_t property,
                    PGPBool* outValue) {
  // The output is checked and cleared before the lookup, so a call that fails by an exception
  // leaves zero behind and not the caller's old value. GetNumber and GetTime do the same.
  Check(outValue != nullptr);
  *outValue = 0;
  const PropertySource source = Resolve(object, accepted, numbering, property, ValueType::Boolean);
  *outValue = BooleanField(source) ? 1 : 0;
  return kPGPError_NoError;
}

SdkError GetNumber(KeyObjRef object, KindSet accepted, Numbering numbering, std::int32_t property,
                   std::int32_t* outValue) {
  Check(outValue != nullptr);
  *outValue = 0;
  const PropertySource source = Resolve(object, accepted, numbering, property, ValueType::Number);
  *outValue = AlgorithmNumber(source.key.get());
  return kPGPError_NoError;
}

SdkError GetTime(KeyObjRef object, KindSet accepted, Numbering numbering, std::int32_t property, PGPTime* outValue) {
  Check(outValue != nullptr);
  *outValue = 0;
  // The table gives ValueType::Time to two fields only, creation and expiration, so whatever is
  // not Creation is Expiration.
  const PropertySource source = Resolve(object, accepted, numbering, property, ValueType::Time);
  *outValue = source.field == Field::Creation ? Creation(source.key.get()) : Expiration(source.key.get());
  return kPGPError_NoError;
}

SdkError GetData(KeyObjRef object, KindSet accepted, Numbering numbering, std::int32_t property, void* buffer,
                 std::uint32_t bufferSize, std::uint32_t* outLength) {
  CheckBuffer(buffer, bufferSize);
  // Cleared first, so a failed lookup reports length zero; WriteData sets it again, also when the
  // buffer is too small.
  if (outLength != nullptr) *outLength = 0;
  const PropertySource source = Resolve(object, accepted, numbering, property, ValueType::Data);
  return WriteData(source, buffer, bufferSize, outLength);
}

// Accepted by the database-numbered calls, which take any key object and leave it to the rows to
// say which kind has which property.
constexpr KindSet kAnyKeyObject{ObjectKind::Key, ObjectKind::SubKey, ObjectKind::UserID};

SdkError GetKeyID(KeyObjRef object, ObjectKind kind, SdkAbi::KeyID* outID) {
  Check(outID != nullptr);
  // Goes without the table, as no property number is involved; the single accepted kind keeps a
  // subkey handle out of the key call and the reverse.
  const ResolvedKeyObject resolved = RequireKeyObject(object, {kind});
  const Rnp::Key key = resolved.object->Locate(resolved.db->Ffi());
  *outID = KeyIDRecord(key.get());
  return kPGPError_NoError;
}

}  // namespace

// The set-numbered rows cover keys and subkeys alike, so it is the accepted kinds that separate
// this call from GetSubKeyBoolean: a subkey handle is refused here although a row would match it.
SdkError GetKeyBoolean(KeyObjRef key, std::int32_t property, PGPBool* outValue) {
  return GetBoolean(key, kKeys, kSet, property, outValue);
}

SdkError GetKeyNumber(KeyObjRef key, std::int32_t property, std::int32_t* outValue) {
  return GetNumber(key, kKeys, kSet, property, outValue);
}

SdkError GetKeyTime(KeyObjRef key, std::int32_t property, PGPTime* outValue) {
  return GetTime(key, kKeys, kSet, property, outValue);
}

SdkError GetKeyPropertyBuffer(KeyObjRef key, std::int32_t property, std::uint32_t bufferSize, void* buffer,
                              std::uint32_t* outLength) {
  // Takes subkeys too, unlike the other key calls of this numbering, so a subkey's fingerprint is
  // read through this call.
  return GetData(key, kKeysAndSubKeys, kSet, property, buffer, bufferSize, outLength);
}

SdkError GetSubKeyBoolean(KeyObjRef subKey, std::int32_t property, PGPBool* outValue) {
  return GetBoolean(subKey, kSubKeys, kSet, property, outValue);
}

SdkError GetSubKeyNumber(KeyObjRef subKey, std::int32_t property, std::int32_t* outValue) {
  return GetNumber(subKey, kSubKeys, kSet, property, outValue);
}

SdkError GetSubKeyTime(KeyObjRef subKey, std::int32_t property, PGPTime* outValue) {
  return GetTime(subKey, kSubKeys, kSet, property, outValue);
}

SdkError GetUserIDStringBuffer(KeyObjRef userID, std::int32_t property, std::uint32_t bufferSize, char* buffer,
                               std::uint32_t* outLength) {
  // User IDs have a single row in this numbering, their name; any other number fails in Resolve.
  return GetData(userID, kUserIDs, kSet, property, buffer, bufferSize, outLength);
}

SdkError GetKeyDBObjBooleanProperty(KeyObjRef object, std::int32_t property, PGPBool* outValue) {
  // A user ID handle passes the kind check here but then finds no row, since its only property in
  // this numbering is of type Data. The error is the same as for an unknown number.
  return GetBoolean(object, kAnyKeyObject, kDB, property, outValue);
}

SdkError GetKeyDBObjNumericProperty(KeyObjRef object, std::int32_t property, std::int32_t* outValue) {
  return GetNumber(object, kAnyKeyObject, kDB, property, outValue);
}

SdkError GetKeyDBObjTimeProperty(KeyObjRef object, std::int32_t property, PGPTime* outValue) {
  return GetTime(object, kAnyKeyObject, kDB, property, outValue);
}

SdkError GetKeyDBObjDataProperty(KeyObjRef object, std::int32_t property, void* buffer, std::uint32_t bufferSize,
                                 std::uint32_t* outLength) {
  // The one call of this group that answers for all three kinds: key IDs of keys and subkeys,
  // fingerprints of keys and names of user IDs.
  return GetData(object, kAnyKeyObject, kDB, property, buffer, bufferSize, outLength);
}

SdkError GetKeyIDFromKey(KeyObjRef key, SdkAbi::KeyID* outID) { return GetKeyID(key, ObjectKind::Key, outID); }

SdkError GetKeyIDFromSubKey(KeyObjRef subKey, SdkAbi::KeyID* outID) {
  return GetKeyID(subKey, ObjectKind::SubKey, outID);
}

SdkError GetPrimaryUserIDName(KeyObjRef key, std::uint32_t bufferSize, char* buffer, std::uint32_t* outLength) {
  CheckBuffer(buffer, bufferSize);
  if (outLength != nullptr) *outLength = 0;
  const ResolvedKeyObject resolved = RequireKeyObject(key, kKeys);
  const Rnp::Key primary = resolved.object->LocatePrimary(resolved.db->Ffi());
  // Asked for separately because an empty text from EffectivePrimaryUserID could not be told from
  // a user ID that is itself empty.
  if (Rnp::UserIDTexts(primary.get()).empty()) return kPGPError_ItemNotFound;
  const std::string text = EffectivePrimaryUserID(*resolved.db, primary.get(), resolved.object->PrimaryFingerprint());
  // Without cutToFit a buffer that is too small stays untouched, unlike for the name property of a
  // user ID handle.
  return WriteText(text, buffer, bufferSize, outLength, false);
}

void GetYMDFromPGPTime(PGPTime time, std::uint16_t* outYear, std::uint16_t* outMonth,
                       std::uint16_t* outDay) noexcept {
  namespace chrono = std::chrono;
  // Seconds since 1970 in UTC, rounded down to the day: 86,399 is still 1 January 1970, 86,400 is
  // 2 January.
  const chrono::year_month_day date{chrono::floor<chrono::days>(chrono::sys_seconds{chrono::seconds{time}})};
  const int year = static_cast<int>(date.year());
  const unsigned month = static_cast<unsigned>(date.month());
  const unsigned day = static_cast<unsigned>(date.day());
  // Each output may be null, so a caller can ask for the year alone.
  if (outYear != nullptr) *outYear = static_cast<std::uint16_t>(year);
  if (outMonth != nullptr) *outMonth = static_cast<std::uint16_t>(month);
  if (outDay != nullptr) *outDay = static_cast<std::uint16_t>(day);
}

}  // namespace TarnwickEngine::KeyCalls
