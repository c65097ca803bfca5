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
  X(PGPGlobalRandomPoolGetEntropy) X(PGPGetKeyEntropyNeeded)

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

 private:
  explicit SdkLibrary(std::string path);

  std::string path_;
  void* handle_ = nullptr;
};

const char* GenerationName(Generation generation);

// Names a library of this generation must export: the common entries built so
// far and the generation's own (none built yet).
std::vector<std::string> BuiltEntryNames(Generation generation);

// Every entry name the ABI gives this generation (common and its own).
std::vector<std::string> AbiEntryNames(Generation generation);
