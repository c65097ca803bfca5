// The binding's table of SDK entries. Each row makes one binding operation of
// the same name; the operation's arguments are those of the entry's declaration
// in engine/abi/SdkAbi.h.
//
// Columns: operation (also the entry name in both generations unless a
// key-database name is given), result when the entry cannot be reached, and
// whether a null first argument returns 0 at once without lookup or call.
#pragma once

// Same entry name and shape in both generations.
#define PGP_SDK_PLAIN_ENTRIES(X)                           \
  X(PGPNewContext, SdkEntryMissing, Passed)                \
  X(PGPFreeContext, SdkEntryMissing, ShortCut)             \
  X(PGPFreeData, SdkEntryMissing, ShortCut)                \
  X(PGPNewKeySet, SdkEntryMissing, Passed)                 \
  X(PGPFreeKeySet, SdkEntryMissing, ShortCut)              \
  X(PGPCountKeys, SdkEntryMissing, Passed)                 \
  X(PGPAddKeys, SdkEntryMissing, Passed)                   \
  X(PGPCopyKeys, SdkEntryMissing, Passed)                  \
  X(PGPFreeKeyList, SdkEntryMissing, ShortCut)             \
  X(PGPNewKeyIter, SdkEntryMissing, Passed)                \
  X(PGPFreeKeyIter, SdkEntryMissing, ShortCut)             \
  X(PGPKeyIterNext, SdkEntryMissing, Passed)               \
  X(PGPKeyIterNextSubKey, SdkEntryMissing, Passed)         \
  X(PGPNewKeyDB, SdkEntryMissing, Passed)                  \
  X(PGPFreeKeyDB, SdkEntryMissing, Passed)                 \
  X(PGPPeekKeySetKeyDB, nullptr, Passed)                   \
  X(PGPPeekKeyDBRootKeySet, nullptr, Passed)               \
  X(PGPNewKeyIterFromKeyDB, SdkEntryMissing, Passed)       \
  X(PGPKeyIterNextKeyDBObj, SdkEntryMissing, Passed)       \
  X(PGPGetKeyIDFromKey, SdkEntryMissing, Passed)           \
  X(PGPGetKeyIDFromSubKey, SdkEntryMissing, Passed)        \
  X(PGPGetSubKeyBoolean, SdkEntryMissing, Passed)          \
  X(PGPGetSubKeyNumber, SdkEntryMissing, Passed)           \
  X(PGPGetSubKeyTime, SdkEntryMissing, Passed)             \
  X(PGPCommitKeyRingChanges, SdkEntryMissing, Passed)      \
  X(PGPPropagateTrust, SdkEntryMissing, Passed)            \
  X(PGPNewFileSpecFromFullPath, SdkEntryMissing, Passed)   \
  X(PGPFreeFileSpec, SdkEntryMissing, ShortCut)            \
  X(PGPGlobalRandomPoolAddKeystroke, 0, Passed)            \
  X(PGPGlobalRandomPoolMouseMoved, 0, Passed)              \
  X(PGPGlobalRandomPoolGetEntropy, 0u, Passed)             \
  X(PGPGetErrorString, SdkEntryMissing, Passed)            \
  X(PGPNewOptionList, SdkEntryMissing, Passed)             \
  X(PGPFreeOptionList, SdkEntryMissing, ShortCut)          \
  X(PGPOLastOption, nullptr, Passed)

// One shape, two names: the key-set generation's name is the operation's.
// Columns: operation, key-database generation's entry name, missing result.
#define PGP_SDK_PAIRED_ENTRIES(X)                                     \
  X(PGPNewSingletonKeySet, PGPNewOneKeySet, SdkEntryMissing)          \
  X(PGPGetKeyBoolean, PGPGetKeyDBObjBooleanProperty, SdkEntryMissing) \
  X(PGPGetKeyNumber, PGPGetKeyDBObjNumericProperty, SdkEntryMissing)  \
  X(PGPGetKeyTime, PGPGetKeyDBObjTimeProperty, SdkEntryMissing)       \
  X(PGPRemoveUserID, PGPDeleteKeyDBObj, SdkEntryMissing)

// Fixed arguments, then any number of option lists, then OptionListEnd.
#define PGP_SDK_OPEN_ARRAY_ENTRIES(X)        \
  X(PGPEncode, SdkEntryMissing)              \
  X(PGPDecode, SdkEntryMissing)              \
  X(PGPExportKeySet, SdkEntryMissing)        \
  X(PGPImportKeySet, SdkEntryMissing)        \
  X(PGPAddUserID, SdkEntryMissing)           \
  X(PGPOSignWithKey, nullptr)                \
  X(PGPODetachedSig, nullptr)

// Fixed arguments and one option list, closed by PGPOLastOption.
#define PGP_SDK_SINGLE_LIST_ENTRIES(X) \
  X(PGPImport)                         \
  X(PGPExport)                         \
  X(PGPGenerateKey)                    \
  X(PGPGenerateSubKey)
