// Key sets, databases, lists and iterators through both libraries: importing,
// counting, merging and copying keys, ordering, iteration, and who owns what.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/ObjectKind.h"
#include "tests/support/engine/KeyTest.h"
#include "tests/support/engine/TestObjects.h"

namespace KeyTesting {
namespace {

using SdkAbi::KeyDBRef;
using SdkAbi::KeyIterRef;
using SdkAbi::KeyListRef;
using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::OptionListEnd;
using SdkAbi::OptionListRef;
using SdkAbi::SdkError;
using TarnwickEngine::kPGPError_BadParams;
using TarnwickEngine::kPGPError_EndOfIteration;
using TarnwickEngine::ObjectKind;

// The test cases run against two library generations: KeySets() tells which one is loaded, and so
// whether calls that differ go through sdk().keySet or sdk().keyDB. Sets and databases made by
// NewSet and NewDB are freed through AtEnd, which also checks that the free succeeds. Handles that
// a test gets straight from sdk() are freed in the test itself, often at a chosen moment, because
// many cases are about what still lives after a particular free.
class KeySetTest : public KeyTest {
 protected:
  // The result has no order and merges equal fingerprints, so tests that care about duplicates
  // compare Count as well.
  std::set<std::string> Fingerprints(KeySetRef set) {
    std::set<std::string> fingerprints;
    for (KeyObjRef key : OrderedKeys(set)) fingerprints.insert(FingerprintHex(key));
    return fingerprints;
  }
  KeySetRef NewSet() {
    KeySetRef set = nullptr;
    EXPECT_EQ(sdk().PGPNewKeySet(context(), &set), 0);
    // The handle is captured by value because the local is gone when this runs. A test must not
    // free this set itself: a second free gives kPGPError_BadParams and fails the expectation
    // here.
    AtEnd([this, set] { EXPECT_EQ(sdk().PGPFreeKeySet(set), 0); });
    return set;
  }
  KeyDBRef NewDB() {
    KeyDBRef db = nullptr;
    EXPECT_EQ(sdk().PGPNewKeyDB(context(), &db), 0);
    // This free must find the caller's reference still there, so a test that has to let go of its
    // database early imports or creates one without this helper.
    AtEnd([this, db] { EXPECT_EQ(sdk().PGPFreeKeyDB(db), 0); });
    return db;
  }
  // Both generations offer the same operation under different names. The caller owns the set it
  // gets and has to free it.
  SdkError Singleton(KeyObjRef key, KeySetRef* set) {
    return KeySets() ? sdk().keySet.PGPNewSingletonKeySet(key, set) : sdk().keyDB.PGPNewOneKeySet(key, set);
  }
};
ENGINE_TEST_ON_BOTH_LIBRARIES(KeySetTest);

// The entries mix secret and public keys, with and without subkeys; the test using them takes its
// expectations from the fields of each entry.
const TestKey* const kAllKeys[] = {&kDsaElGamal, &kDsaElGamalPublic, &kRsa,        &kEd25519,
                                   &kExpired,    &kRevoked,          &kUnprotected};

TEST_P(KeySetTest, ImportsEachKindOfKeyFile) {
  for (const TestKey* key : kAllKeys) {
    SCOPED_TRACE(key->file);
    const KeySetRef set = ImportFile(*key);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Count(set), 1u);
    const KeyObjRef first = FirstKey(set);
    EXPECT_EQ(FingerprintHex(first), key->fingerprint);
    EXPECT_EQ(Flag(first, kIsSecret), key->secret);
    // A subKeyAlgorithm of 0 marks a key without a subkey, so the expected number of subkeys is 1
    // or 0.
    EXPECT_EQ(SubKeysOf(set, first).size(), key->subKeyAlgorithm != 0 ? 1u : 0u);
  }
}

// Armored blocks one after another, binary keys one after another (RNP reads
// no binary data after armor in the same input).
TEST_P(KeySetTest, ImportsEveryKeyOfABuffer) {
  struct Case {
    std::vector<const TestKey*> keys;
  };
  // Each case stays within one encoding. The first joins three armored files and must give three
  // keys, the second joins two binary ones and must give two.
  const Case cases[] = {
      {{&kDsaElGamal, &kRsa, &kExpired}},
      {{&kDsaElGamalPublic, &kEd25519}},
  };
  for (const Case& test : cases) {
    std::string data;
    std::set<std::string> expected;
    for (const TestKey* key : test.keys) {
      data += ReadKeyFile(key->file);
      expected.insert(key->fingerprint);
    }
    const KeySetRef set = Import(data);
    // The count is needed beside the fingerprints: a key imported twice would vanish in the
    // std::set but still show here.
    EXPECT_EQ(Count(set), test.keys.size());
    EXPECT_EQ(Fingerprints(set), expected);
  }
}

TEST_P(KeySetTest, RefusesDataWithoutKeys) {
  const std::string armored = ReadKeyFile(kRsa.file);
  const std::string binary = ReadKeyFile(kEd25519.file);
  // These run from no data at all, through text and an armor frame with no body, to real keys cut
  // short: half of an armored file and the first 40 bytes of a binary one.
  const std::string inputs[] = {
      "",
      "not key material at all",
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n-----END PGP PUBLIC KEY BLOCK-----\n",
      armored.substr(0, armored.size() / 2),
      binary.substr(0, 40),
  };
  for (const std::string& input : inputs) {
    // Starting from a non-null marker shows that a failing import writes null to the handle and
    // does not just leave it untouched.
    KeySetRef set = reinterpret_cast<KeySetRef>(1);
    // Any non-zero code will do here; the exact codes are pinned down in
    // ImportFailuresHaveTheirCodes.
    EXPECT_NE(TryImport(input, &set), 0) << input.size() << " bytes";
    EXPECT_EQ(set, nullptr);
  }
}

// Each way an import fails has its code: nothing to read, no key in what
// was read, a file that cannot be read; and no set comes of it.
TEST_P(KeySetTest, ImportFailuresHaveTheirCodes) {
  // mkdtemp overwrites the six X characters in place, so this has to be a writable string, and
  // paths below it may be built only after the call.
  std::string folder = "/tmp/tarnwick-key-import-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string emptyFile = folder + "/empty.asc";
  // Opening for writing and closing at once leaves a file of zero bytes, which is readable but has
  // nothing to import.
  std::FILE* made = std::fopen(emptyFile.c_str(), "wb");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  const std::string armored = ReadKeyFile(kRsa.file);
  // Buffer inputs outlive the import that reads them.
  const std::string empty;
  const std::string text = "not key material at all";
  const std::string emptyBlock = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n-----END PGP PUBLIC KEY BLOCK-----\n";
  const std::string halfArmored = armored.substr(0, armored.size() / 2);
  const auto fileInput = [this](const std::string& path) {
    SdkAbi::FileSpecRef spec = nullptr;
    EXPECT_EQ(sdk().PGPNewFileSpecFromFullPath(context(), path.c_str(), &spec), 0);
    // The spec is freed at the end of the test and not right after the option is built, so it is
    // still there when the import reads the file.
    AtEnd([this, spec] { EXPECT_EQ(sdk().PGPFreeFileSpec(spec), 0); });
    return sdk().PGPOInputFile(context(), spec);
  };
  struct Case {
    const char* name;
    // A function rather than a finished option list: each input is built only when its case runs,
    // directly before the import that takes it.
    std::function<OptionListRef()> input;
    SdkError expected;
  };
  // Only inputs of zero length count as empty. An armor frame without a body and half a block do
  // have bytes, so they give kPGPError_NotKeyData like plain text, while a folder fails like a
  // missing file.
  const Case cases[] = {
      {"empty buffer", [&] { return InputList(empty); }, TarnwickEngine::kPGPError_EmptyInput},
      {"empty file", [&] { return fileInput(emptyFile); }, TarnwickEngine::kPGPError_EmptyInput},
      {"text", [&] { return InputList(text); }, TarnwickEngine::kPGPError_NotKeyData},
      {"empty key block",
       [&] { return InputList(emptyBlock); }, TarnwickEngine::kPGPError_NotKeyData},
      {"half a key block", [&] { return InputList(halfArmored); },
       TarnwickEngine::kPGPError_NotKeyData},
      {"missing file", [&] { return fileInput(folder + "/missing.asc"); }, TarnwickEngine::kPGPError_FileOpenFailed},
      {"a folder", [&] { return fileInput(folder); }, TarnwickEngine::kPGPError_FileOpenFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    KeySetRef set = reinterpret_cast<KeySetRef>(1);
    SdkError result = 0;
    if (KeySets()) {
      result = sdk().PGPImportKeySet(context(), &set, test.input(), OptionListEnd());
    } else {
      // This generation's import hands out a database instead of a set, so the marker and the null
      // check move to db.
      SdkAbi::KeyDBRef db = reinterpret_cast<SdkAbi::KeyDBRef>(1);
      result = sdk().PGPImport(context(), &db, test.input(), sdk().PGPOLastOption(context()));
      EXPECT_EQ(db, nullptr);
      // No set takes part in this branch; clearing the marker lets the check shared by both
      // branches pass.
      set = nullptr;
    }
    EXPECT_EQ(result, test.expected);
    EXPECT_EQ(set, nullptr);
  }
  // rmdir only removes an empty folder, so the one file created above has to go first.
  EXPECT_EQ(std::remove(emptyFile.c_str()), 0);
  EXPECT_EQ(rmdir(folder.c_str()), 0);
}

TEST_P(KeySetTest, ImportNeedsAnInputAndTheClosingList) {
  // A well-formed option list that has only an output option: both import calls must notice that
  // no input was given.
  const OptionListRef noInput = Build({sdk().PGPOArmorOutput(context(), 1)});
  KeySetRef set = nullptr;
  EXPECT_EQ(sdk().PGPImportKeySet(context(), &set, noInput, OptionListEnd()), TarnwickEngine::kPGPError_OptionNotFound);
  KeyDBRef db = nullptr;
  EXPECT_EQ(sdk().PGPImport(context(), &db, noInput, sdk().PGPOLastOption(context())),
            TarnwickEngine::kPGPError_OptionNotFound);
  // A single-list call must end with this context's closing list.
  const std::string data = ReadKeyFile(kRsa.file);  // the input option points into it
  const OptionListRef input = InputList(data);
  // The input list stands where the closing list belongs, so the call is refused although the
  // input itself is good.
  EXPECT_EQ(sdk().PGPImport(context(), &db, input, input), kPGPError_BadParams);
  EXPECT_EQ(db, nullptr);
  // The closing list is right this time, which leaves the null out address as the reason for the
  // refusal.
  EXPECT_EQ(sdk().PGPImport(context(), nullptr, input, sdk().PGPOLastOption(context())), kPGPError_BadParams);
}

// A program may end with key sets it never freed: the objects still alive
// are released with the engine's table at exit, without touching what is
// already gone (the sanitizers' build shows a fault here).
TEST_P(KeySetTest, ASetLeftAliveAtExitEndsTheProcessCleanly) {
  // The exit is tried in a child process, because ending this one would end the whole test run.
  // The parent only looks at how the child finished.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    KeySetRef set = nullptr;
    // The temporary string with the key data lives until the end of the full expression, so the
    // input option can point into it for the whole import.
    const SdkError imported =
        sdk().PGPImportKeySet(context(), &set, InputList(ReadKeyFile(kDsaElGamal.file)), OptionListEnd());
    // std::exit runs static destructors but does not unwind the stack, so no fixture cleanup frees
    // the set first. Code 3 tells a failed import apart from a fault during exit.
    std::exit(imported == 0 ? 0 : 3);  // static destructors run with the set alive
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  // WEXITSTATUS has a meaning only after a normal exit; -1 stands in when a signal ended the
  // child, so the comparison fails then too.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// PGPAddKeys takes keys of another database, secret parts included; they stay
// when the set they came from is gone.
TEST_P(KeySetTest, AddKeysCopiesIntoTheTargetDatabase) {
  const KeySetRef target = NewSet();
  {
    // These two are imported without the fixture's helpers, since the test must free them itself
    // before it looks at the target.
    KeySetRef first = nullptr;
    KeySetRef second = nullptr;
    ASSERT_EQ(sdk().PGPImportKeySet(context(), &first, InputList(ReadKeyFile(kDsaElGamal.file)), OptionListEnd()), 0);
    ASSERT_EQ(sdk().PGPImportKeySet(context(), &second, InputList(ReadKeyFile(kRsa.file)), OptionListEnd()), 0);
    EXPECT_EQ(sdk().PGPAddKeys(first, target), 0);
    EXPECT_EQ(sdk().PGPAddKeys(second, target), 0);
    EXPECT_EQ(sdk().PGPAddKeys(second, target), 0);  // a key already there stays one key
    EXPECT_EQ(sdk().PGPFreeKeySet(first), 0);
    EXPECT_EQ(sdk().PGPFreeKeySet(second), 0);
  }
  // Three adds of one key each, the last a repeat, leave 1 + 1 + 0 = 2 keys.
  EXPECT_EQ(Count(target), 2u);
  EXPECT_EQ(Fingerprints(target), (std::set<std::string>{kDsaElGamal.fingerprint, kRsa.fingerprint}));
  for (KeyObjRef key : OrderedKeys(target)) {
    // Only kDsaElGamal was imported with its secret part, so the flag must be set for that
    // fingerprint and clear for kRsa.
    EXPECT_EQ(Flag(key, kIsSecret), FingerprintHex(key) == kDsaElGamal.fingerprint);
    EXPECT_EQ(SubKeysOf(target, key).size(), 1u);
  }
}

// The component's key-database import: the first key of an imported database
// copied into its own database through a one-key set.
TEST_P(KeySetTest, CopyKeysGivesTheCopiesInTheTargetDatabase) {
  const KeyDBRef result = NewDB();
  // Two keys are imported but only one is copied, so a copy that took the whole source database
  // would show in the checks on the root set.
  const KeySetRef imported = Import(ReadKeyFile(kDsaElGamal.file) + ReadKeyFile(kRsa.file));
  KeyIterRef iter = nullptr;
  ASSERT_EQ(sdk().PGPNewKeyIterFromKeyDB(sdk().PGPPeekKeySetKeyDB(imported), &iter), 0);
  KeyObjRef first = nullptr;
  // The walk over the database is expected to start with the first key of the buffer, kDsaElGamal;
  // the fingerprint check on the root set below depends on it.
  ASSERT_EQ(sdk().PGPKeyIterNextKeyDBObj(iter, SdkAbi::kObjectKindKey, &first), 0);
  KeySetRef one = nullptr;
  ASSERT_EQ(Singleton(first, &one), 0);
  KeySetRef copies = nullptr;
  // The set returned in copies belongs to the target database, not to the source, and is the
  // caller's to free.
  ASSERT_EQ(sdk().PGPCopyKeys(one, result, &copies), 0);
  // The iterator and the one-key set go before the copies are examined, so the copies are seen
  // without them.
  EXPECT_EQ(sdk().PGPFreeKeyIter(iter), 0);
  EXPECT_EQ(sdk().PGPFreeKeySet(one), 0);

  EXPECT_EQ(Count(copies), 1u);
  EXPECT_EQ(sdk().PGPPeekKeySetKeyDB(copies), result);
  const KeySetRef root = sdk().PGPPeekKeyDBRootKeySet(result);
  EXPECT_EQ(Fingerprints(root), std::set<std::string>{kDsaElGamal.fingerprint});
  EXPECT_TRUE(Flag(FirstKey(root), kIsSecret));
  EXPECT_EQ(sdk().PGPFreeKeySet(copies), 0);
  EXPECT_EQ(Count(root), 1u);  // the copies' set held no keys of its own
}

TEST_P(KeySetTest, SingletonSetHoldsTheKeyItself) {
  const KeySetRef set = Import(ReadKeyFile(kDsaElGamalPublic.file) + ReadKeyFile(kEd25519.file));
  for (KeyObjRef key : OrderedKeys(set)) {
    KeySetRef one = nullptr;
    ASSERT_EQ(Singleton(key, &one), 0);
    // Each round makes its own set, so the handle is captured by value; a reference would point at
    // a variable that ended with the round.
    AtEnd([this, one] { EXPECT_EQ(sdk().PGPFreeKeySet(one), 0); });
    EXPECT_EQ(Count(one), 1u);
    // Handles are compared, not fingerprints: the one-key set must refer to the very same key
    // object and not to a copy. The next check says the same of the database.
    EXPECT_EQ(OrderedKeys(one), std::vector<KeyObjRef>{key});
    EXPECT_EQ(sdk().PGPPeekKeySetKeyDB(one), sdk().PGPPeekKeySetKeyDB(set));
  }
  // Only a key makes a singleton set: its subkey does not.
  KeySetRef none = reinterpret_cast<KeySetRef>(1);
  const KeyObjRef key = FirstKey(set);
  // The subkey is a live handle of the same database, so it is refused for its kind alone, and the
  // marker in none must be replaced by null.
  EXPECT_EQ(Singleton(FirstSubKey(set, key), &none), kPGPError_BadParams);
  EXPECT_EQ(none, nullptr);
}

TEST_P(KeySetTest, OrderTwoSortsByPrimaryUserIDBytes) {
  // Imported out of order; "Alice" < "Bob" < "Dave" < "Erin" < "Frank".
  const KeySetRef set = Import(ReadKeyFile(kExpired.file) + ReadKeyFile(kUnprotected.file) + ReadKeyFile(kRsa.file) +
                               ReadKeyFile(kRevoked.file) + ReadKeyFile(kDsaElGamal.file));
  // A vector is used here because it keeps the order, which Fingerprints would lose.
  std::vector<std::string> fingerprints;
  for (KeyObjRef key : OrderedKeys(set)) fingerprints.push_back(FingerprintHex(key));
  // The import order was Dave, Frank, Bob, Erin, Alice; sorted by user ID it becomes Alice, Bob,
  // Dave, Erin, Frank.
  EXPECT_EQ(fingerprints, (std::vector<std::string>{kDsaElGamal.fingerprint, kRsa.fingerprint, kExpired.fingerprint,
                                                    kRevoked.fingerprint, kUnprotected.fingerprint}));
}

TEST_P(KeySetTest, OtherOrdersAndReverse) {
  const KeySetRef set = Import(ReadKeyFile(kRsa.file) + ReadKeyFile(kUnprotected.file) + ReadKeyFile(kExpired.file));
  // The key-set generation's PGPOrderKeySet has no argument for direction, so reverse has no
  // effect there and is tried only with the other generation.
  const auto orderOf = [&](std::int32_t order, bool reverse) {
    KeyListRef list = nullptr;
    const SdkError result = KeySets() ? sdk().keySet.PGPOrderKeySet(set, order, &list)
                                      : sdk().keyDB.PGPOrderKeySet(set, order, reverse ? 1 : 0, &list);
    EXPECT_EQ(result, 0) << order;
    KeyIterRef iter = nullptr;
    EXPECT_EQ(sdk().PGPNewKeyIter(list, &iter), 0);
    std::vector<std::string> fingerprints;
    KeyObjRef key = nullptr;
    while (NextKey(iter, &key) == 0) fingerprints.push_back(FingerprintHex(key));
    EXPECT_EQ(sdk().PGPFreeKeyIter(iter), 0);
    EXPECT_EQ(sdk().PGPFreeKeyList(list), 0);
    return fingerprints;
  };
  const std::string bob = kRsa.fingerprint;
  const std::string dave = kExpired.fingerprint;
  const std::string frank = kUnprotected.fingerprint;
  // Order 1 gives the keys as they were imported: kRsa, kUnprotected, kExpired, which is Bob,
  // Frank, Dave.
  EXPECT_EQ(orderOf(1, false), (std::vector<std::string>{bob, frank, dave}));
  // By key ID: 17039674... (Dave), 2C42299D... (Bob), BB136243... (Frank).
  EXPECT_EQ(orderOf(3, false), (std::vector<std::string>{dave, bob, frank}));
  EXPECT_EQ(orderOf(2, false), (std::vector<std::string>{bob, dave, frank}));
  if (!KeySets()) {
    // Order 2 gives Bob, Dave, Frank, so its reverse must be Frank, Dave, Bob.
    EXPECT_EQ(orderOf(2, true), (std::vector<std::string>{frank, dave, bob}));
  }
  KeyListRef list = nullptr;
  // 0 and 4 lie directly beside the orders 1 to 3 used above; a negative and a large value
  // complete the check.
  for (std::int32_t unknown : {0, 4, -1, 1000}) EXPECT_EQ(Order(set, unknown, &list), kPGPError_BadParams) << unknown;
}

// Each walk ends with a non-zero code and a null object, and stays at its end.
TEST_P(KeySetTest, IteratorsEndWithAnError) {
  const KeySetRef set = ImportFile(kDsaElGamal);
  const KeyIterRef iter = Iterate(set);
  KeyObjRef object = reinterpret_cast<KeyObjRef>(1);
  // Subkeys are walked below the iterator's current key, and there is none until NextKey has
  // succeeded once.
  EXPECT_EQ(NextSubKey(iter, &object), kPGPError_EndOfIteration) << "before the first key";
  EXPECT_EQ(object, nullptr);
  KeyObjRef key = nullptr;
  ASSERT_EQ(NextKey(iter, &key), 0);
  // This key has one subkey and one user ID, so these two calls use them up and the loop below
  // starts at the end of both walks.
  ASSERT_EQ(NextSubKey(iter, &object), 0);
  ASSERT_EQ(NextUserID(iter, &object), 0);
  // The second round shows that the end is lasting: asking again neither restarts the walk nor
  // changes the code. The marker is set anew so that each call has to write null itself.
  for (int round = 0; round < 2; ++round) {
    object = reinterpret_cast<KeyObjRef>(1);
    EXPECT_EQ(NextSubKey(iter, &object), kPGPError_EndOfIteration);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<KeyObjRef>(1);
    EXPECT_EQ(NextUserID(iter, &object), kPGPError_EndOfIteration);
    EXPECT_EQ(object, nullptr);
  }
  for (int round = 0; round < 2; ++round) {
    object = reinterpret_cast<KeyObjRef>(1);
    EXPECT_EQ(NextKey(iter, &object), kPGPError_EndOfIteration);
    EXPECT_EQ(object, nullptr);
    // Past the last key there is no current key any more, so the subkey walk ends as it did before
    // the first one.
    EXPECT_EQ(NextSubKey(iter, &object), kPGPError_EndOfIteration) << "after the last key";
  }
  // The iterator is already at its end, yet an unsuitable kind still gives kPGPError_BadParams:
  // the kind is judged before the position.
  for (std::int32_t kind : {0, 3, 5, 8}) {
    EXPECT_EQ(sdk().PGPKeyIterNextKeyDBObj(iter, kind, &object), kPGPError_BadParams) << kind;
  }
}

// The same key, subkey or user ID always has the same handle.
TEST_P(KeySetTest, HandlesAreStable) {
  const KeySetRef set = ImportFile(kRsa);
  const KeyObjRef key = FirstKey(set);
  EXPECT_EQ(FirstKey(set), key);
  EXPECT_EQ(SubKeysOf(set, key), SubKeysOf(set, key));
  const auto userIDs = UserIDsOf(set, key);
  // With two user IDs the comparison on the next line also covers their order, not just their
  // handles.
  EXPECT_EQ(userIDs.size(), 2u);
  EXPECT_EQ(UserIDsOf(set, key), userIDs);
  // A walk made from the database, without a set or a list in between, must arrive at the same key
  // handle.
  KeyIterRef iter = nullptr;
  ASSERT_EQ(sdk().PGPNewKeyIterFromKeyDB(sdk().PGPPeekKeySetKeyDB(set), &iter), 0);
  KeyObjRef fromDB = nullptr;
  EXPECT_EQ(sdk().PGPKeyIterNextKeyDBObj(iter, SdkAbi::kObjectKindKey, &fromDB), 0);
  EXPECT_EQ(fromDB, key);
  EXPECT_EQ(sdk().PGPFreeKeyIter(iter), 0);
}

// The component hands keys to PGPFreeKeySet before their set; the key, its
// subkeys and user IDs, and the root set all stay as they are.
TEST_P(KeySetTest, FreeKeySetLeavesKeysAndRootSetAlone) {
  const KeySetRef set = ImportFile(kDsaElGamal);
  const KeyObjRef key = FirstKey(set);
  const KeyObjRef subKey = FirstSubKey(set, key);
  const KeyObjRef userID = FirstUserID(set, key);
  // The key comes twice, so freeing it again must succeed as well. These calls return 0 but
  // release nothing.
  for (KeyObjRef object : {key, subKey, userID, key}) {
    EXPECT_EQ(sdk().PGPFreeKeySet(reinterpret_cast<KeySetRef>(object)), 0);
  }
  // Reading through the handles is the proof that they are alive: a dead handle would give
  // kPGPError_BadParams.
  EXPECT_EQ(FingerprintHex(key), kDsaElGamal.fingerprint);
  EXPECT_EQ(UserIDText(userID), kDsaElGamal.userID);
  const KeySetRef root = sdk().PGPPeekKeyDBRootKeySet(sdk().PGPPeekKeySetKeyDB(set));
  ASSERT_NE(root, nullptr);
  // The root set belongs to its database, so freeing it any number of times succeeds and leaves
  // its one key in place.
  EXPECT_EQ(sdk().PGPFreeKeySet(root), 0);
  EXPECT_EQ(sdk().PGPFreeKeySet(root), 0);
  EXPECT_EQ(Count(root), 1u);
}

// Keys live as long as their database and no longer; handing them around
// keeps nothing alive (the base checks the live objects at the end).
TEST_P(KeySetTest, KeysDieWithTheirDatabase) {
  // These handles are declared outside the inner block because they are used again after the
  // database has died.
  KeyObjRef key = nullptr;
  KeyObjRef subKey = nullptr;
  KeyObjRef userID = nullptr;
  KeySetRef root = nullptr;
  KeyDBRef db = nullptr;
  {
    KeySetRef set = nullptr;
    const std::string data = ReadKeyFile(kDsaElGamal.file);  // the input option points into it
    const OptionListRef input = InputList(data);
    if (KeySets()) {
      ASSERT_EQ(sdk().PGPImportKeySet(context(), &set, input, OptionListEnd()), 0);
    } else {
      ASSERT_EQ(sdk().PGPImport(context(), &db, input, sdk().PGPOLastOption(context())), 0);
      // This set is only borrowed from the database. In the other branch the caller owns the set,
      // which is why the frees further down differ.
      set = sdk().PGPPeekKeyDBRootKeySet(db);
    }
    // The list and the iterator are made and freed by hand, because the test has to decide exactly
    // when the last holder of the database lets go.
    KeyListRef list = nullptr;
    ASSERT_EQ(KeySets() ? sdk().keySet.PGPOrderKeySet(set, kOrderByUserID, &list)
                        : sdk().keyDB.PGPOrderKeySet(set, kOrderByUserID, 0, &list),
              0);
    KeyIterRef walk = nullptr;
    ASSERT_EQ(sdk().PGPNewKeyIter(list, &walk), 0);
    ASSERT_EQ(NextKey(walk, &key), 0);
    ASSERT_EQ(NextSubKey(walk, &subKey), 0);
    ASSERT_EQ(NextUserID(walk, &userID), 0);
    // The iterator and the list hold the database; the keys do not.
    EXPECT_EQ(sdk().PGPFreeKeySet(reinterpret_cast<KeySetRef>(key)), 0);
    // Both handles must be fetched while the set is alive; for a dead handle the peek calls return
    // null.
    db = sdk().PGPPeekKeySetKeyDB(set);
    root = sdk().PGPPeekKeyDBRootKeySet(db);
    if (KeySets()) {
      EXPECT_EQ(sdk().PGPFreeKeySet(set), 0);
    } else {
      EXPECT_EQ(sdk().PGPFreeKeySet(set), 0);  // the root set: harmless
      EXPECT_EQ(sdk().PGPFreeKeyDB(db), 0);
      // The database itself is still alive through the iterator and the list, but the caller's
      // single reference was spent by the line before.
      EXPECT_EQ(sdk().PGPFreeKeyDB(db), kPGPError_BadParams) << "the caller's reference is gone";
    }
    EXPECT_EQ(FingerprintHex(key), kDsaElGamal.fingerprint) << "the iterator still holds the database";
    EXPECT_EQ(sdk().PGPFreeKeyIter(walk), 0);
    // With the iterator gone, the list was the last to hold the database, so this call ends it and
    // its keys with it.
    EXPECT_EQ(sdk().PGPFreeKeyList(list), 0);
  }
  SdkAbi::PGPBool flag = 0;
  // From here on each handle taken from the database is dead, and a call must refuse it instead of
  // reading what it once pointed to.
  EXPECT_EQ(KeyBoolean(key, kIsSecret, &flag), kPGPError_BadParams);
  EXPECT_EQ(SubKeyBoolean(subKey, kSubKeyExpired, &flag), kPGPError_BadParams);
  char text[64];
  std::uint32_t length = 0;
  EXPECT_EQ(KeyData(userID, kUserIDText, sizeof(text), text, &length), kPGPError_BadParams);
  // The same call returned 0 above while the database was alive; now the key's handle is no longer
  // known.
  EXPECT_EQ(sdk().PGPFreeKeySet(reinterpret_cast<KeySetRef>(key)), kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPFreeKeySet(root), kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPPeekKeyDBRootKeySet(db), nullptr);
  EXPECT_EQ(sdk().PGPFreeKeyDB(db), kPGPError_BadParams);
}

// A database whose caller let go lives on in the sets made from it.
TEST_P(KeySetTest, SetsKeepTheirDatabase) {
  KeyDBRef db = nullptr;
  ASSERT_EQ(sdk().PGPImport(context(), &db, InputList(ReadKeyFile(kRsa.file)), sdk().PGPOLastOption(context())), 0);
  KeyIterRef iter = nullptr;
  ASSERT_EQ(sdk().PGPNewKeyIterFromKeyDB(db, &iter), 0);
  KeyObjRef key = nullptr;
  ASSERT_EQ(sdk().PGPKeyIterNextKeyDBObj(iter, SdkAbi::kObjectKindKey, &key), 0);
  KeySetRef one = nullptr;
  ASSERT_EQ(Singleton(key, &one), 0);
  EXPECT_EQ(sdk().PGPFreeKeyIter(iter), 0);
  // After this the one-key set is all that keeps the database alive, since the iterator and the
  // caller's reference are both gone.
  EXPECT_EQ(sdk().PGPFreeKeyDB(db), 0);

  EXPECT_EQ(sdk().PGPPeekKeySetKeyDB(one), db);
  EXPECT_EQ(Count(one), 1u);
  EXPECT_EQ(FingerprintHex(key), kRsa.fingerprint);
  // Exporting needs the contents of the key and not just its handle, so it shows that the database
  // is still whole.
  std::string exported;
  EXPECT_EQ(TryExport(one, {}, &exported), 0);
  EXPECT_FALSE(exported.empty());
  EXPECT_EQ(sdk().PGPFreeKeySet(one), 0);
  // Freeing the last set ended the database, so its handle is dead and the peek gives null.
  EXPECT_EQ(sdk().PGPPeekKeyDBRootKeySet(db), nullptr);
}

// A new set's database, seen through the peek calls.
TEST_P(KeySetTest, NewSetAndNewDatabaseStartEmpty) {
  const KeySetRef set = NewSet();
  EXPECT_EQ(Count(set), 0u);
  // A new set comes with a database of its own, although the caller never asked for one.
  const KeyDBRef setDB = sdk().PGPPeekKeySetKeyDB(set);
  ASSERT_NE(setDB, nullptr);
  EXPECT_EQ(Count(sdk().PGPPeekKeyDBRootKeySet(setDB)), 0u);
  EXPECT_EQ(sdk().PGPFreeKeyDB(setDB), kPGPError_BadParams) << "peeking gives no reference";

  const KeyDBRef db = NewDB();
  const KeySetRef root = sdk().PGPPeekKeyDBRootKeySet(db);
  // Peeking twice must give the same root set, and the root set must lead back to its database.
  EXPECT_EQ(sdk().PGPPeekKeyDBRootKeySet(db), root);
  EXPECT_EQ(sdk().PGPPeekKeySetKeyDB(root), db);
  EXPECT_EQ(Count(root), 0u);
  EXPECT_TRUE(OrderedKeys(root).empty());
}

TEST_P(KeySetTest, KeyRingCallsSucceedForLiveSets) {
  const KeySetRef set = ImportFile(kEd25519);
  const KeyDBRef db = sdk().PGPPeekKeySetKeyDB(set);
  // The second argument may be a set, a database or null, as these three calls show; the context
  // below is a live handle too but is refused.
  EXPECT_EQ(sdk().PGPCheckKeyRingSigs(set, set, 1, nullptr, nullptr), 0);
  EXPECT_EQ(sdk().PGPCheckKeyRingSigs(set, db, 1, nullptr, nullptr), 0);
  EXPECT_EQ(sdk().PGPCheckKeyRingSigs(set, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(sdk().PGPPropagateTrust(set), 0);
  EXPECT_EQ(sdk().PGPCommitKeyRingChanges(set), 0);
  EXPECT_EQ(sdk().PGPCheckKeyRingSigs(set, context(), 1, nullptr, nullptr), kPGPError_BadParams);
  EXPECT_EQ(Count(set), 1u);
}

TEST_P(KeySetTest, DeletingObjectsOfTheDatabase) {
  if (KeySets()) GTEST_SKIP() << "PGPDeleteKeyDBObj belongs to the key-database generation";
  const KeySetRef set = Import(ReadKeyFile(kDsaElGamal.file) + ReadKeyFile(kRsa.file));
  const auto keys = OrderedKeys(set);
  ASSERT_EQ(keys.size(), 2u);
  // OrderedKeys sorts by user ID, so keys[0] is kDsaElGamal (Alice) and keys[1] is kRsa (Bob).
  const KeyObjRef subKey = FirstSubKey(set, keys[0]);
  EXPECT_EQ(sdk().keyDB.PGPDeleteKeyDBObj(subKey), 0);
  // The set was made before the deletion, so this shows that existing sets see the change at once.
  EXPECT_TRUE(SubKeysOf(set, keys[0]).empty());
  EXPECT_EQ(sdk().keyDB.PGPDeleteKeyDBObj(subKey), kPGPError_BadParams) << "its handle is gone";
  EXPECT_EQ(sdk().keyDB.PGPDeleteKeyDBObj(keys[1]), 0);
  EXPECT_EQ(Count(set), 1u);
  EXPECT_EQ(OrderedKeys(set), std::vector<KeyObjRef>{keys[0]});
  // A live key would give 0 here, so the refusal shows that deleting the key ended its handle.
  EXPECT_EQ(sdk().PGPFreeKeySet(reinterpret_cast<KeySetRef>(keys[1])), kPGPError_BadParams);
}

// Every entry that takes a handle refuses null, a dead handle and a live
// handle of a kind it does not take.
TEST_P(KeySetTest, BadHandlesAreBadParameters) {
  const KeySetRef set = ImportFile(kDsaElGamal);
  const KeyObjRef key = FirstKey(set);
  const KeyObjRef subKey = FirstSubKey(set, key);
  const KeyObjRef userID = FirstUserID(set, key);

  RegisteredStandIn dead(ObjectKind::KeySet);
  dead.Unregister();
  const void* deadHandle = dead.As<void*>();

  // One row for each entry under test. call puts the given handle into the argument being tried
  // and fills the rest with usable values, so a refusal comes from that handle; wrongKinds lists
  // live handles it must not accept.
  struct Entry {
    const char* name;
    std::vector<const void*> wrongKinds;
    std::function<SdkError(void*)> call;
  };
  // The rows share these outputs and capture them by reference, so they must outlive the table.
  std::uint32_t count = 0;
  KeySetRef outSet = nullptr;
  KeyListRef outList = nullptr;
  KeyIterRef outIter = nullptr;
  KeyObjRef outObject = nullptr;
  SdkAbi::PGPBool flag = 0;
  std::int32_t number = 0;
  SdkAbi::PGPTime time = 0;
  SdkAbi::KeyID id{};
  char buffer[64];
  std::uint32_t length = 0;
  // These casts only change the static type, which lets a row pass a handle of any kind where a
  // set or a key is expected.
  const auto asSet = [](void* h) { return static_cast<KeySetRef>(h); };
  const auto asKey = [](void* h) { return static_cast<KeyObjRef>(h); };
  // The lists leave out handles that a call does accept. PGPFreeKeySet names only the context, for
  // example, because it returns 0 for keys, subkeys and user IDs. Everything listed must be
  // refused, or a row could alter the set that later rows use.
  const std::vector<Entry> entries = {
      {"PGPCountKeys", {key, context()}, [&](void* h) { return sdk().PGPCountKeys(asSet(h), &count); }},
      {"PGPFreeKeySet", {context()}, [&](void* h) { return sdk().PGPFreeKeySet(asSet(h)); }},
      {"PGPAddKeys from", {key}, [&](void* h) { return sdk().PGPAddKeys(asSet(h), set); }},
      {"PGPAddKeys to", {key}, [&](void* h) { return sdk().PGPAddKeys(set, asSet(h)); }},
      {"PGPCopyKeys", {set}, [&](void* h) { return sdk().PGPCopyKeys(set, static_cast<KeyDBRef>(h), &outSet); }},
      {"PGPNewKeyIter", {set}, [&](void* h) { return sdk().PGPNewKeyIter(static_cast<KeyListRef>(h), &outIter); }},
      {"PGPFreeKeyList", {set}, [&](void* h) { return sdk().PGPFreeKeyList(static_cast<KeyListRef>(h)); }},
      {"PGPFreeKeyIter", {set}, [&](void* h) { return sdk().PGPFreeKeyIter(static_cast<KeyIterRef>(h)); }},
      {"PGPKeyIterNext", {set}, [&](void* h) { return sdk().PGPKeyIterNext(static_cast<KeyIterRef>(h), &outObject); }},
      {"PGPFreeKeyDB", {set}, [&](void* h) { return sdk().PGPFreeKeyDB(static_cast<KeyDBRef>(h)); }},
      {"PGPNewKeyIterFromKeyDB",
       {set},
       [&](void* h) { return sdk().PGPNewKeyIterFromKeyDB(static_cast<KeyDBRef>(h), &outIter); }},
      {"PGPGetKeyIDFromKey", {subKey, userID}, [&](void* h) { return sdk().PGPGetKeyIDFromKey(asKey(h), &id); }},
      {"PGPGetKeyIDFromSubKey", {key, userID}, [&](void* h) { return sdk().PGPGetKeyIDFromSubKey(asKey(h), &id); }},
      {"PGPGetSubKeyBoolean", {key, userID}, [&](void* h) { return sdk().PGPGetSubKeyBoolean(asKey(h), 60, &flag); }},
      {"PGPGetSubKeyNumber", {key, set}, [&](void* h) { return sdk().PGPGetSubKeyNumber(asKey(h), 20, &number); }},
      {"PGPGetSubKeyTime", {key}, [&](void* h) { return sdk().PGPGetSubKeyTime(asKey(h), 40, &time); }},
      {"PGPPropagateTrust", {key}, [&](void* h) { return sdk().PGPPropagateTrust(asSet(h)); }},
      {"PGPCommitKeyRingChanges", {key}, [&](void* h) { return sdk().PGPCommitKeyRingChanges(asSet(h)); }},
      {"PGPCheckKeyRingSigs",
       {key},
       [&](void* h) { return sdk().PGPCheckKeyRingSigs(asSet(h), nullptr, 1, nullptr, nullptr); }},
      {"PGPAddUserID", {subKey, userID}, [&](void* h) { return AddUserID(asKey(h), "New <new@example.org>", "x"); }},
      {"primary user ID", {subKey, userID}, [&](void* h) { return PrimaryUserIDName(asKey(h), 64, buffer, &length); }},
      {"key boolean", {set}, [&](void* h) { return KeyBoolean(asKey(h), kIsSecret, &flag); }},
      {"key number", {set}, [&](void* h) { return KeyNumber(asKey(h), kAlgorithm, &number); }},
      {"key time", {set}, [&](void* h) { return KeyTime(asKey(h), kCreation, &time); }},
      {"key data", {set}, [&](void* h) { return KeyData(asKey(h), kFingerprint, sizeof(buffer), buffer, &length); }},
      {"user ID text", {set, key}, [&](void* h) { return KeyData(asKey(h), kUserIDText, sizeof(buffer), buffer, &length); }},
      // The key-database generation's call deletes subkeys too.
      {"remove user ID",
       KeySets() ? std::vector<const void*>{subKey, set} : std::vector<const void*>{set, context()},
       [&](void* h) { return RemoveUserID(asKey(h)); }},
      {"set primary user ID", {key, subKey}, [&](void* h) { return SetPrimaryUserID(asKey(h), "x"); }},
      {"singleton set", {subKey, userID, set}, [&](void* h) { return Singleton(asKey(h), &outSet); }},
      {"order", {key}, [&](void* h) { return Order(asSet(h), 2, &outList); }},
      {"PGPExportKeySet",
       {key},
       [&](void* h) {
         // Each export tried through this row is refused, so the block is neither read nor freed.
         void* block = nullptr;
         return sdk().PGPExportKeySet(
             asSet(h), sdk().PGPOAllocatedOutputBuffer(context(), &block, 1000, nullptr), OptionListEnd());
       }},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.call(nullptr), kPGPError_BadParams) << "null";
    EXPECT_EQ(entry.call(const_cast<void*>(deadHandle)), kPGPError_BadParams) << "dead";
    for (const void* wrong : entry.wrongKinds) {
      EXPECT_EQ(entry.call(const_cast<void*>(wrong)), kPGPError_BadParams) << "wrong kind";
    }
  }
  // The peek calls return a handle and no error code, so null is their way of refusing.
  EXPECT_EQ(sdk().PGPPeekKeySetKeyDB(static_cast<KeySetRef>(const_cast<void*>(deadHandle))), nullptr);
  EXPECT_EQ(sdk().PGPPeekKeySetKeyDB(reinterpret_cast<KeySetRef>(key)), nullptr);
  EXPECT_EQ(sdk().PGPPeekKeyDBRootKeySet(reinterpret_cast<KeyDBRef>(set)), nullptr);
  // Out addresses are required.
  EXPECT_EQ(sdk().PGPCountKeys(set, nullptr), kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPNewKeySet(context(), nullptr), kPGPError_BadParams);
  EXPECT_EQ(sdk().PGPNewKeySet(reinterpret_cast<SdkAbi::ContextRef>(set), &outSet), kPGPError_BadParams);
  // outSet began as null and was offered to the copy, singleton and new-set calls; as each of them
  // was refused, it must still be null.
  EXPECT_EQ(outSet, nullptr);
  EXPECT_EQ(sdk().PGPGetKeyIDFromKey(key, nullptr), kPGPError_BadParams);
  // Nothing was harmed on the way.
  EXPECT_EQ(Count(set), 1u);
  // The rows above also tried to add, remove and reorder user IDs through bad handles, so the key
  // must still have exactly its original one.
  EXPECT_EQ(UserIDTexts(set, key), std::vector<std::string>{kDsaElGamal.userID});
}

}  // namespace
}  // namespace KeyTesting
