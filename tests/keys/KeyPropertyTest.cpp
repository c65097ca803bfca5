// Key, subkey and user-ID properties through both libraries: the values GnuPG
// reads from the same keys, the buffer rules of the data properties, unknown
// numbers, and the calendar date of a time.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "tests/support/engine/KeyTest.h"
#include "tests/support/Gnupg.h"

namespace KeyTesting {
namespace {

using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::PGPBool;
using SdkAbi::PGPTime;
using SdkAbi::SdkError;
using TarnwickEngine::kPGPError_BadParams;
using TarnwickEngine::kPGPError_BufferTooSmall;

// Buffers are filled with this value before a call, so a byte that no longer holds it was written.
// Being nonzero, it shows a stray NUL as well.
constexpr std::uint8_t kGuard = 0xA5;

// The helpers check that the call succeeded with EXPECT, so a failed read is reported and the test
// goes on with the value left in the output.
class KeyPropertyTest : public KeyTest {
 protected:
  // Starts at -1, which is no algorithm number, so a call that reports success without writing
  // cannot match gpg's listing.
  std::int32_t Algorithm(KeyObjRef key) {
    std::int32_t value = -1;
    EXPECT_EQ(KeyNumber(key, kAlgorithm, &value), 0);
    return value;
  }
  // Starts at 1 because 0 is a real answer, an expiration of never; an output left unwritten must
  // not pass for it.
  PGPTime Time(KeyObjRef key, Property property) {
    PGPTime value = 1;
    EXPECT_EQ(KeyTime(key, property, &value), 0);
    return value;
  }
};
ENGINE_TEST_ON_BOTH_LIBRARIES(KeyPropertyTest);

// gpg's colon records: validity 1, algorithm 3, key ID 4, creation 5,
// expiration 6 (empty: never); fpr and uid records carry their value in 9.
TEST_P(KeyPropertyTest, KeysReadAsGnupgReadsThem) {
  if (!TestGnupg::Available()) GTEST_SKIP() << "gpg is not on PATH";
  for (const TestKey* testKey : {&kDsaElGamal, &kRsa, &kEd25519, &kExpired, &kRevoked, &kUnprotected}) {
    SCOPED_TRACE(testKey->file);
    const std::string data = ReadKeyFile(testKey->file);
    const TestGnupg::Home home("key-properties");
    ASSERT_TRUE(home.Ready());
    {
      // The file is closed before gpg starts, so that no bytes still wait in the stdio buffer when
      // gpg reads it.
      std::FILE* file = std::fopen(home.File("key").c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(data.data(), 1, data.size(), file);
      std::fclose(file);
    }
    // --show-keys lists the file without importing it. The fixed list mode gives times as seconds
    // since 1970 and user IDs as records of their own, which the comparisons below depend on.
    const auto listed = TestGnupg::ReadFrom(home.Gpg("--with-colons --fixed-list-mode --show-keys " + home.QuotedFile("key")));
    ASSERT_EQ(listed.exitCode, 0) << home.Log();
    // gpg names the records of a secret key sec and ssb instead of pub and sub. The fpr and uid
    // records are called the same for both.
    const auto primaries = TestGnupg::Records(listed.output, testKey->secret ? "sec" : "pub");
    const auto subKeys = TestGnupg::Records(listed.output, testKey->secret ? "ssb" : "sub");
    // An fpr record follows the primary key and each subkey, so the first one belongs to the
    // primary key.
    const auto fingerprints = TestGnupg::Records(listed.output, "fpr");
    const auto userIDs = TestGnupg::Records(listed.output, "uid");
    ASSERT_EQ(primaries.size(), 1u);
    ASSERT_FALSE(fingerprints.empty());
    ASSERT_FALSE(userIDs.empty());
    const auto& primary = primaries.front();

    const KeySetRef set = Import(data);
    const KeyObjRef key = FirstKey(set);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(FingerprintHex(key), fingerprints.front()[9]);
    EXPECT_EQ(KeyIDHex(key), primary[4]);
    EXPECT_EQ(std::to_string(Algorithm(key)), primary[3]);
    EXPECT_EQ(std::to_string(Time(key, kCreation)), primary[5]);
    EXPECT_EQ(Time(key, kExpiration), primary[6].empty() ? 0u : std::stoul(primary[6]));
    EXPECT_EQ(Flag(key, kIsSecret), testKey->secret);
    // These two compare in both directions: the flag must be set where gpg shows the letter and
    // clear where it shows another or none.
    EXPECT_EQ(Flag(key, kIsRevoked), primary[1] == "r");
    EXPECT_EQ(Flag(key, kIsExpired), primary[1] == "e");
    EXPECT_FALSE(Flag(key, kIsDisabled));
    std::vector<std::string> gpgUserIDs;
    for (const auto& uid : userIDs) gpgUserIDs.push_back(uid[9]);
    auto ours = UserIDTexts(set, key);
    // Both lists are sorted, so the order of user IDs may differ between the library and gpg but
    // their texts and number may not.
    std::sort(ours.begin(), ours.end());
    std::sort(gpgUserIDs.begin(), gpgUserIDs.end());
    EXPECT_EQ(ours, gpgUserIDs);
    // With a single user ID there is no choice of primary to settle, so its text has to be the
    // answer.
    if (userIDs.size() == 1) { EXPECT_EQ(PrimaryUserID(key), userIDs.front()[9]); }

    const auto ourSubKeys = SubKeysOf(set, key);
    // This must stop the test on a mismatch, since the loop uses one index for both lists.
    // Subkeys, unlike user IDs, must come in gpg's order.
    ASSERT_EQ(ourSubKeys.size(), subKeys.size());
    for (std::size_t index = 0; index < subKeys.size(); ++index) {
      const auto& gpgSub = subKeys[index];
      const KeyObjRef subKey = ourSubKeys[index];
      SdkAbi::KeyID id{};
      EXPECT_EQ(SubKeyIDOf(subKey, &id), 0);
      EXPECT_EQ(Hex(id.bytes, 8), gpgSub[4]);
      // The key ID fills only the first 8 bytes of the record; the bytes after it must have been
      // cleared.
      for (std::size_t rest = 8; rest < sizeof(id.bytes); ++rest) EXPECT_EQ(id.bytes[rest], 0) << rest;
      std::int32_t algorithm = -1;
      EXPECT_EQ(SubKeyNumber(subKey, kSubKeyAlgorithm, &algorithm), 0);
      EXPECT_EQ(std::to_string(algorithm), gpgSub[3]);
      PGPTime creation = 0;
      PGPTime expiration = 1;
      EXPECT_EQ(SubKeyTime(subKey, kSubKeyCreation, &creation), 0);
      EXPECT_EQ(SubKeyTime(subKey, kSubKeyExpiration, &expiration), 0);
      EXPECT_EQ(std::to_string(creation), gpgSub[5]);
      EXPECT_EQ(expiration, gpgSub[6].empty() ? 0u : std::stoul(gpgSub[6]));
      // Starts at 2, which is neither false nor true, so the first check fails if nothing is
      // written. Both flags are expected to be 0 for any subkeys of kExpired and kRevoked too: the
      // primary key's state is not expected in them.
      PGPBool flag = 2;
      EXPECT_EQ(SubKeyBoolean(subKey, kSubKeyRevoked, &flag), 0);
      EXPECT_EQ(flag, 0);
      EXPECT_EQ(SubKeyBoolean(subKey, kSubKeyExpired, &flag), 0);
      EXPECT_EQ(flag, 0);
      // Only the key-set library is asked this, and with the number of the key property, not a
      // subkey number.
      if (KeySets()) {
        EXPECT_EQ(sdk().PGPGetSubKeyBoolean(subKey, kIsSecret.keySet, &flag), 0);
        EXPECT_EQ(flag != 0, testKey->secret);
      }
    }
  }
}

// The text without its NUL must fit; the NUL is written only where there is room.
TEST_P(KeyPropertyTest, PrimaryUserIDNameFollowsTheBufferTooSmallRule) {
  for (const char* file : {kDsaElGamal.file, "long-uid-public.asc"}) {
    SCOPED_TRACE(file);
    const KeySetRef set = Import(ReadKeyFile(file));
    const KeyObjRef key = FirstKey(set);
    const auto texts = UserIDTexts(set, key);
    ASSERT_EQ(texts.size(), 1u);
    const std::string text = texts.front();
    // Keeps the case of length - 1 a buffer with room for something, distinct from the case of
    // size 0.
    ASSERT_GT(text.size(), 1u);
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    // The reported length changes meaning with the result: on failure it counts the NUL, on
    // success it does not.
    struct Case {
      std::uint32_t size;
      SdkError result;
      std::uint32_t reported;
      bool terminated;
    };
    // For a text of 20 bytes, size 19 fails and reports 21; size 20 succeeds, reports 20 and
    // leaves no NUL; size 21 also reports 20 and puts a NUL at index 20.
    const Case cases[] = {
        {0, kPGPError_BufferTooSmall, length + 1, false},
        {length - 1, kPGPError_BufferTooSmall, length + 1, false},
        {length, 0, length, false},
        {length + 1, 0, length, true},
        {length + 10, 0, length, true},
    };
    for (const Case& test : cases) {
      SCOPED_TRACE(test.size);
      // The largest case passes length + 10, so at least 6 guard bytes lie beyond the size the
      // call is given.
      std::vector<std::uint8_t> buffer(length + 16, kGuard);
      std::uint32_t reported = 12345;
      // Size 0 goes with a null buffer: asking for the length alone must work without any memory
      // to write to.
      EXPECT_EQ(PrimaryUserIDName(key, test.size, test.size == 0 ? nullptr : reinterpret_cast<char*>(buffer.data()),
                                  &reported),
                test.result);
      EXPECT_EQ(reported, test.reported);
      // A buffer that is too small must stay wholly untouched here, while the user ID's data
      // property fills it with cut text.
      const std::size_t written = test.result == 0 ? length + (test.terminated ? 1 : 0) : 0;
      if (test.result == 0) { EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), text); }
      if (test.terminated) { EXPECT_EQ(buffer[length], 0); }
      for (std::size_t index = written; index < buffer.size(); ++index) {
        ASSERT_EQ(buffer[index], kGuard) << "byte " << index << " written";
      }
    }
    // The component's way: 254 first, then the reported length less one.
    std::string name(255, '\0');
    std::uint32_t reported = 0;
    SdkError result = PrimaryUserIDName(key, 254, name.data(), &reported);
    // A text of 300 bytes reports 301 at first; the second call passes 300, which fits the text
    // exactly without its NUL, and reports 300. A text of up to 254 bytes succeeds at once and
    // skips this.
    if (result == kPGPError_BufferTooSmall) {
      name.assign(reported, '\0');
      result = PrimaryUserIDName(key, reported - 1, name.data(), &reported);
    }
    EXPECT_EQ(result, 0);
    // On success the reported length leaves out the NUL, so this drops the spare bytes that would
    // make the comparison fail.
    name.resize(reported);
    EXPECT_EQ(name, text);
  }
}

// Data properties: all bytes or none (a user ID's text: as much as fits),
// never past the size given.
TEST_P(KeyPropertyTest, DataPropertiesStayInsideTheBuffer) {
  const KeySetRef set = ImportFile(kDsaElGamal);
  const KeyObjRef key = FirstKey(set);
  const KeyObjRef userID = FirstUserID(set, key);
  // The needed size never counts a NUL. The text flag selects the looser rule: cut text on
  // failure, and a NUL counted in the length then reported.
  struct Case {
    const char* name;
    KeyObjRef object;
    Property property;
    std::uint32_t needed;
    bool text;
  };
  const std::uint32_t userIDLength = static_cast<std::uint32_t>(std::strlen(kDsaElGamal.userID));
  std::vector<Case> cases = {
      {"fingerprint", key, kFingerprint, 20, false},
      {"user ID", userID, kUserIDText, userIDLength, true},
  };
  // The key ID record can be read as a data property only through the key database's numbers, so
  // the key-set number stays 0 and the case is left out there.
  if (!KeySets()) cases.push_back({"key ID record", key, Property{0, DBNumber::kKeyPropertyKeyID}, 36, false});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // For the 20-byte fingerprint the sizes are 0, 1, 19, 20, 21 and 40, in a buffer of 52 bytes,
    // so 12 guard bytes remain past the largest.
    for (std::uint32_t size : {0u, 1u, test.needed - 1, test.needed, test.needed + 1, test.needed + 20}) {
      SCOPED_TRACE(size);
      std::vector<std::uint8_t> buffer(test.needed + 32, kGuard);
      std::uint32_t length = 12345;
      const SdkError result = KeyData(test.object, test.property, size, size == 0 ? nullptr : buffer.data(), &length);
      std::size_t written = 0;
      if (size < test.needed) {
        EXPECT_EQ(result, kPGPError_BufferTooSmall);
        EXPECT_EQ(length, test.needed + (test.text ? 1 : 0));
        // A user ID's text is cut to the buffer: the component reads what is there.
        if (test.text) {
          // The cut text takes up the whole size given, with no NUL at its end, so a reader must
          // go by the size and not look for a terminator.
          written = size;
          EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), std::string(kDsaElGamal.userID, size));
        }
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(length, test.needed);
        written = test.needed + (test.text && size > test.needed ? 1 : 0);
      }
      // This also covers bytes inside the size given: a buffer larger than needed must not be
      // padded with zeros.
      for (std::size_t index = written; index < buffer.size(); ++index) {
        ASSERT_EQ(buffer[index], kGuard) << "byte " << index << " written";
      }
    }
  }
  std::uint8_t buffer[64];
  EXPECT_EQ(KeyData(key, kFingerprint, sizeof(buffer), buffer, nullptr), 0) << "the length is optional";
  // A null buffer is an error only with a nonzero size; with size 0, as in the loop above, it gets
  // the ordinary too-small answer.
  EXPECT_EQ(KeyData(key, kFingerprint, sizeof(buffer), nullptr, nullptr), kPGPError_BadParams);
}

// The key-ID record is 36 bytes: the key ID, then zeros; nothing around it.
TEST_P(KeyPropertyTest, KeyIDRecordIsKeyIDThenZeros) {
  const KeySetRef set = ImportFile(kEd25519);
  const KeyObjRef key = FirstKey(set);
  const KeyObjRef subKey = FirstSubKey(set, key);
  for (KeyObjRef object : {key, subKey}) {
    // The record sits between two runs of 8 guard bytes. It takes indexes 8 to 43: the key ID in 8
    // to 15, zeros in 16 to 43.
    std::uint8_t bytes[8 + sizeof(SdkAbi::KeyID) + 8];
    std::memset(bytes, kGuard, sizeof(bytes));
    auto* record = reinterpret_cast<SdkAbi::KeyID*>(bytes + 8);
    EXPECT_EQ(object == key ? KeyIDOf(object, record) : SubKeyIDOf(object, record), 0);
    for (std::size_t index = 0; index < 8; ++index) EXPECT_EQ(bytes[index], kGuard);
    for (std::size_t index = 16; index < 44; ++index) EXPECT_EQ(bytes[index], 0) << index;
    for (std::size_t index = 44; index < sizeof(bytes); ++index) EXPECT_EQ(bytes[index], kGuard);
  }
  // The key ID is the low 8 bytes of the fingerprint, so skipping 24 of its 40 hex digits leaves
  // the 16 to compare.
  EXPECT_EQ(KeyIDHex(key), std::string(kEd25519.fingerprint).substr(24));
}

// Numbers the engine does not answer, or answers for another kind of object
// or in the other generation, are errors, and the output reads as nothing.
TEST_P(KeyPropertyTest, UnknownNumbersAreErrors) {
  const KeySetRef set = ImportFile(kDsaElGamal);
  const KeyObjRef key = FirstKey(set);
  const KeyObjRef subKey = FirstSubKey(set, key);
  const KeyObjRef userID = FirstUserID(set, key);
  // The two libraries number their properties differently, so a number unknown to one may be valid
  // in the other and each needs its own list.
  const std::vector<std::int32_t> unknown =
      KeySets() ? std::vector<std::int32_t>{0, 2, 21, 42, 100, 102, 200, 300, 401, -1}
                : std::vector<std::int32_t>{0, 20, 40, 60, 62, 65, 101, 999, -1};
  for (std::int32_t number : unknown) {
    SCOPED_TRACE(number);
    // The same number goes in both fields, so it is the one asked for whichever library the test
    // runs on.
    const Property property{number, number};
    // The outputs start nonzero, so the checks for 0 show that a failing call clears them and does
    // not merely leave them alone.
    PGPBool flag = 1;
    std::int32_t value = 1;
    PGPTime time = 1;
    std::uint8_t buffer[64];
    std::uint32_t length = 1;
    EXPECT_EQ(KeyBoolean(key, property, &flag), kPGPError_BadParams);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(KeyNumber(key, property, &value), kPGPError_BadParams);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(KeyTime(key, property, &time), kPGPError_BadParams);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(KeyData(key, property, sizeof(buffer), buffer, &length), kPGPError_BadParams);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(SubKeyNumber(subKey, property, &value), kPGPError_BadParams);
  }
  // A property of one kind of object asked of another.
  std::int32_t value = 0;
  PGPBool flag = 0;
  if (KeySets()) {
    EXPECT_EQ(sdk().keySet.PGPGetKeyNumber(subKey, kAlgorithm.keySet, &value), kPGPError_BadParams);
    // Size 0 would be too small for a user ID's text; BadParams shows that the wrong kind of
    // object is refused before the size matters.
    EXPECT_EQ(sdk().keySet.PGPGetUserIDStringBuffer(key, kUserIDText.keySet, 0, nullptr, nullptr), kPGPError_BadParams);
  } else {
    // One getter here serves keys, subkeys and user IDs alike, so the number has to be checked
    // against the kind of object passed.
    EXPECT_EQ(sdk().keyDB.PGPGetKeyDBObjNumericProperty(key, kSubKeyAlgorithm.keyDB, &value), kPGPError_BadParams);
    EXPECT_EQ(sdk().keyDB.PGPGetKeyDBObjNumericProperty(subKey, kAlgorithm.keyDB, &value), kPGPError_BadParams);
    EXPECT_EQ(sdk().keyDB.PGPGetKeyDBObjBooleanProperty(subKey, kIsSecret.keyDB, &flag), kPGPError_BadParams);
    EXPECT_EQ(sdk().keyDB.PGPGetKeyDBObjBooleanProperty(userID, kIsRevoked.keyDB, &flag), kPGPError_BadParams);
    EXPECT_EQ(sdk().keyDB.PGPGetKeyDBObjDataProperty(key, kUserIDText.keyDB, nullptr, 0, nullptr), kPGPError_BadParams);
  }
  EXPECT_EQ(KeyBoolean(key, kIsSecret, nullptr), kPGPError_BadParams);
  EXPECT_EQ(KeyNumber(key, kAlgorithm, nullptr), kPGPError_BadParams);
  EXPECT_EQ(KeyTime(key, kCreation, nullptr), kPGPError_BadParams);
}

TEST_P(KeyPropertyTest, DateOfATimeIsTheUtcCalendarDate) {
  struct Case {
    PGPTime time;
    std::uint16_t year, month, day;
  };
  // The rows sit on the edges: the last second of a day and the next one, leap days in 2000 and
  // 2024, and the largest 32-bit time. The year 2100 has no leap day, so 59 days after January 1
  // is March 1, not February 29.
  const Case cases[] = {
      {0, 1970, 1, 1},           {86399, 1970, 1, 1},        {86400, 1970, 1, 2},
      {951782400, 2000, 2, 29},  {951868800, 2000, 3, 1},    {1709164800, 2024, 2, 29},
      {4102444800, 2100, 1, 1},  {4107542400, 2100, 3, 1},   {4294967295u, 2106, 2, 7},
  };
  for (const Case& test : cases) {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    sdk().PGPGetYMDFromPGPTime(test.time, &year, &month, &day);
    EXPECT_EQ(year, test.year) << test.time;
    EXPECT_EQ(month, test.month) << test.time;
    EXPECT_EQ(day, test.day) << test.time;
  }
  // Across the whole range, as the C library has it.
  for (std::uint64_t time = 0; time <= 0xFFFFFFFFu; time += 7777777) {
    // The counter has 64 bits because a 32-bit one would wrap around and never pass the limit. A
    // step is 90 days and 1777 seconds, so the samples also move through the hours of the day.
    const std::time_t asTime = static_cast<std::time_t>(time);
    std::tm utc{};
    ASSERT_NE(gmtime_r(&asTime, &utc), nullptr);
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    sdk().PGPGetYMDFromPGPTime(static_cast<PGPTime>(time), &year, &month, &day);
    // The C library counts years from 1900 and months from 0, hence the two offsets; the day of
    // the month already starts at 1.
    ASSERT_EQ(year, utc.tm_year + 1900) << time;
    ASSERT_EQ(month, utc.tm_mon + 1) << time;
    ASSERT_EQ(day, utc.tm_mday) << time;
  }
  std::uint16_t month = 0;
  // A caller may pass null for the parts it does not want, and the remaining one must still be
  // filled in.
  sdk().PGPGetYMDFromPGPTime(951782400, nullptr, &month, nullptr);
  EXPECT_EQ(month, 2);
}

}  // namespace
}  // namespace KeyTesting
