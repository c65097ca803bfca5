// The engine's two SDK libraries as a caller sees them: opened by full path,
// every entry the engine has built looked up by name under its ABI pointer type.
#pragma once

#include <string>
#include <vector>

#include "engine/abi/SdkAbi.h"

// Entries both libraries export today, besides the option constructors.
#define ENGINE_TEST_BUILT_COMMON_ENTRIES(X)                                                                      \
  X(PGPsdkInit) X(PGPsdkCleanup) X(PGPNewContext) X(PGPFreeContext) X(PGPFreeData) X(PGPGetErrorString)          \
  X(PGPNewOptionList) X(PGPBuildOptionList) X(PGPAppendOptionList) X(PGPFreeOptionList) X(PGPOLastOption)        \
  X(PGPOSignWithKey) X(PGPODetachedSig) X(PGPGlobalRandomPoolAddKeystroke) X(PGPGlobalRandomPoolMouseMoved)      \
  X(PGPGlobalRandomPoolGetEntropy) X(PGPGetKeyEntropyNeeded)                                                    \
  X(PGPNewKeySet) X(PGPFreeKeySet) X(PGPCountKeys) X(PGPAddKeys) X(PGPCopyKeys) X(PGPFreeKeyList)               \
  X(PGPNewKeyIter) X(PGPFreeKeyIter) X(PGPKeyIterNext) X(PGPKeyIterNextSubKey) X(PGPNewKeyDB) X(PGPFreeKeyDB)   \
  X(PGPPeekKeySetKeyDB) X(PGPPeekKeyDBRootKeySet) X(PGPNewKeyIterFromKeyDB) X(PGPKeyIterNextKeyDBObj)           \
  X(PGPGetKeyIDFromKey) X(PGPGetKeyIDFromSubKey) X(PGPGetSubKeyBoolean) X(PGPGetSubKeyNumber)                   \
  X(PGPGetSubKeyTime) X(PGPGetYMDFromPGPTime) X(PGPCommitKeyRingChanges) X(PGPPropagateTrust)                   \
  X(PGPCheckKeyRingSigs) X(PGPImport) X(PGPExport) X(PGPExportKeySet) X(PGPImportKeySet) X(PGPAddUserID)      \
  X(PGPGenerateKey) X(PGPGenerateSubKey)                                                                         \
  X(PGPNewFileSpecFromFullPath) X(PGPFreeFileSpec) X(PGPEncode) X(PGPDecode)

// Entries of one generation only, typed by that generation's ABI rows.
#define ENGINE_TEST_BUILT_KEYSET_ENTRIES(X)                                                                      \
  X(PGPNewSingletonKeySet) X(PGPOrderKeySet) X(PGPKeyIterNextUserID) X(PGPGetKeyBoolean) X(PGPGetKeyNumber)      \
  X(PGPGetKeyTime) X(PGPGetKeyPropertyBuffer) X(PGPGetUserIDStringBuffer) X(PGPGetPrimaryUserIDNameBuffer)       \
  X(PGPRemoveUserID) X(PGPSetPrimaryUserID)
#define ENGINE_TEST_BUILT_KEYDB_ENTRIES(X)                                                                       \
  X(PGPNewOneKeySet) X(PGPOrderKeySet) X(PGPGetKeyDBObjBooleanProperty) X(PGPGetKeyDBObjNumericProperty)         \
  X(PGPGetKeyDBObjTimeProperty) X(PGPGetKeyDBObjDataProperty) X(PGPGetPrimaryUserIDName) X(PGPDeleteKeyDBObj)    \
  X(PGPSetPrimaryUserID)

enum class Generation { KeySet, KeyDB };

class SdkLibrary {
 public:
  // Each library is opened once per process and stays open.
  static const SdkLibrary& Get(Generation generation);

  SdkLibrary(const SdkLibrary&) = delete;
  SdkLibrary& operator=(const SdkLibrary&) = delete;

  const std::string& Path() const { return path_; }

#define ENGINE_TEST_ENTRY_MEMBER(Name) SdkAbi::Name##_Fn Name = nullptr;
  ENGINE_TEST_BUILT_COMMON_ENTRIES(ENGINE_TEST_ENTRY_MEMBER)
#undef ENGINE_TEST_ENTRY_MEMBER
#define ENGINE_TEST_OPTION_MEMBER(Name, Ret, Params, Args) SdkAbi::Name##_Fn Name = nullptr;
  SDK_ABI_OPTION_CONSTRUCTORS(ENGINE_TEST_OPTION_MEMBER)
#undef ENGINE_TEST_OPTION_MEMBER

  // The generation's own entries; those of the other generation stay null.
  struct KeySetEntries {
#define ENGINE_TEST_ENTRY_MEMBER(Name) SdkAbi::KeySet::Name##_Fn Name = nullptr;
    ENGINE_TEST_BUILT_KEYSET_ENTRIES(ENGINE_TEST_ENTRY_MEMBER)
#undef ENGINE_TEST_ENTRY_MEMBER
  } keySet;
  struct KeyDBEntries {
#define ENGINE_TEST_ENTRY_MEMBER(Name) SdkAbi::KeyDB::Name##_Fn Name = nullptr;
    ENGINE_TEST_BUILT_KEYDB_ENTRIES(ENGINE_TEST_ENTRY_MEMBER)
#undef ENGINE_TEST_ENTRY_MEMBER
  } keyDB;
  Generation generation() const { return generation_; }

 private:
  SdkLibrary(std::string path, Generation generation);

  std::string path_;
  Generation generation_;
  void* handle_ = nullptr;
};

const char* GenerationName(Generation generation);

// Names a library of this generation must export: the common entries built so
// far and the generation's own.
std::vector<std::string> BuiltEntryNames(Generation generation);

// Every entry name the ABI gives this generation (common and its own).
std::vector<std::string> AbiEntryNames(Generation generation);
