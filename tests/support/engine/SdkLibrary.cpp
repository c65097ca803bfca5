/*
 * Opens an SDK library and fills a table of typed function pointers from it, driven by the entry
 * lists in the header, so a name added to a built list is both resolved by the constructor and
 * reported by BuiltEntryNames. The common entries and option constructors are resolved first, then
 * only those of the library's own generation. AbiEntryNames draws on the wider ABI lists instead.
 */
#include "tests/support/engine/SdkLibrary.h"

#include "tests/support/LibraryEntries.h"

using TestLibraries::Resolve;

// The library is opened from path_, as the parameter has already been moved from; this relies on
// path_ being declared before handle_.
SdkLibrary::SdkLibrary(std::string path, Generation generation)
    : path_(std::move(path)), generation_(generation), handle_(TestLibraries::OpenLibrary(path_)) {
#define ENGINE_TEST_RESOLVE(Name) Resolve(handle_, #Name, Name);
  ENGINE_TEST_BUILT_COMMON_ENTRIES(ENGINE_TEST_RESOLVE)
#undef ENGINE_TEST_RESOLVE
#define ENGINE_TEST_RESOLVE_OPTION(Name, Ret, Params, Args) Resolve(handle_, #Name, Name);
  SDK_ABI_OPTION_CONSTRUCTORS(ENGINE_TEST_RESOLVE_OPTION)
#undef ENGINE_TEST_RESOLVE_OPTION
  if (generation == Generation::KeySet) {
// PGPOrderKeySet and PGPSetPrimaryUserID stand in both generations' lists, so these pointers go
// into a nested struct, where each has its own generation's type.
#define ENGINE_TEST_RESOLVE(Name) Resolve(handle_, #Name, keySet.Name);
    ENGINE_TEST_BUILT_KEYSET_ENTRIES(ENGINE_TEST_RESOLVE)
#undef ENGINE_TEST_RESOLVE
  } else {
#define ENGINE_TEST_RESOLVE(Name) Resolve(handle_, #Name, keyDB.Name);
    ENGINE_TEST_BUILT_KEYDB_ENTRIES(ENGINE_TEST_RESOLVE)
#undef ENGINE_TEST_RESOLVE
  }
}

const SdkLibrary& SdkLibrary::Get(Generation generation) {
  // Both statics are initialised on the first call, so both libraries get opened even when a test
  // asks for one.
  static const SdkLibrary keySet(TARNWICK_TEST_KEYSET_SDK, Generation::KeySet);
  static const SdkLibrary keyDB(TARNWICK_TEST_KEYDB_SDK, Generation::KeyDB);
  return generation == Generation::KeySet ? keySet : keyDB;
}

const char* GenerationName(Generation generation) {
  return generation == Generation::KeySet ? "KeySetLibrary" : "KeyDBLibrary";
}

std::vector<std::string> BuiltEntryNames(Generation generation) {
#define ENGINE_TEST_NAME(Name) #Name,
#define ENGINE_TEST_OPTION_NAME(Name, Ret, Params, Args) #Name,
  // Each expanded name brings its own trailing comma, which lets two lists stand side by side in
  // one initialiser.
  std::vector<std::string> names = {ENGINE_TEST_BUILT_COMMON_ENTRIES(ENGINE_TEST_NAME)
                                        SDK_ABI_OPTION_CONSTRUCTORS(ENGINE_TEST_OPTION_NAME)};
  const std::vector<std::string> keySet = {ENGINE_TEST_BUILT_KEYSET_ENTRIES(ENGINE_TEST_NAME)};
  const std::vector<std::string> keyDB = {ENGINE_TEST_BUILT_KEYDB_ENTRIES(ENGINE_TEST_NAME)};
#undef ENGINE_TEST_OPTION_NAME
#undef ENGINE_TEST_NAME
  const auto& own = generation == Generation::KeySet ? keySet : keyDB;
  names.insert(names.end(), own.begin(), own.end());
  return names;
}

std::vector<std::string> AbiEntryNames(Generation generation) {
// The ellipsis swallows the rest of a row, so rows of different widths all yield just their name.
#define ENGINE_TEST_ROW_NAME(Name, ...) #Name,
  std::vector<std::string> names = {SDK_ABI_COMMON_ENTRIES(ENGINE_TEST_ROW_NAME)
                                        SDK_ABI_COMMON_VARIADIC_ENTRIES(ENGINE_TEST_ROW_NAME)};
  const std::vector<std::string> keySet = {SDK_ABI_KEYSET_ENTRIES(ENGINE_TEST_ROW_NAME)
                                               SDK_ABI_KEYSET_VARIADIC_ENTRIES(ENGINE_TEST_ROW_NAME)};
  const std::vector<std::string> keyDB = {SDK_ABI_KEYDB_ENTRIES(ENGINE_TEST_ROW_NAME)
                                              SDK_ABI_KEYDB_VARIADIC_ENTRIES(ENGINE_TEST_ROW_NAME)};
#undef ENGINE_TEST_ROW_NAME
  const auto& own = generation == Generation::KeySet ? keySet : keyDB;
  names.insert(names.end(), own.begin(), own.end());
  return names;
}
