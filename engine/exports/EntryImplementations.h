// Which engine function implements each entry of the two SDK libraries. The C
// definitions are generated from these lines and the entries' rows in
// SdkAbi.h (see ExportMacros.h), so an entry's signature is written once and a
// row without a line here stays unexported. Where an entry's shape is not its
// engine call's, a small adapter below takes the entry's own parameters. The
// names are those seen from namespace TarnwickExports, where the libraries
// expand their rows.
#pragma once

#include <cstdint>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/Context.h"
#include "engine/core/DataBlocks.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/ErrorText.h"
#include "engine/core/OptionConstructors.h"
#include "engine/core/OptionListArgs.h"
#include "engine/core/OptionLists.h"
#include "engine/core/RandomPool.h"
#include "engine/core/SdkLifetime.h"
#include "engine/io/FileObjects.h"
#include "engine/keys/KeyCalls.h"
#include "engine/keys/KeyEntropy.h"
#include "engine/keys/KeyGeneration.h"
#include "engine/messages/Messages.h"

namespace TarnwickExports {

using namespace SdkAbi;
using TarnwickEngine::RandomPool;
namespace KeyCalls = TarnwickEngine::KeyCalls;
namespace OptionConstructors = TarnwickEngine::OptionConstructors;

// Returns the bits the keystroke was counted as, or an error code.
inline std::int32_t AddKeystrokeToPool(std::int32_t key) {
  return static_cast<std::int32_t>(RandomPool::Global().AddKeystroke(key));
}

// The engine cannot see the cursor; the time of the move is what is mixed in.
inline std::int32_t AddMouseMoveToPool() { return static_cast<std::int32_t>(RandomPool::Global().AddMouseMove()); }

// A failure reads as an empty pool, never as a large one (which an error code
// read as unsigned would be).
inline std::uint32_t PoolEntropy() noexcept {
  return TarnwickEngine::Guarded([] { return RandomPool::Global().EntropyBits(); },
                                 [](SdkError) { return std::uint32_t{0}; });
}

// The key-set generation orders without a direction; the key-database
// generation's call can reverse the order.
inline SdkError OrderKeySet(KeySetRef set, std::int32_t order, KeyListRef* outList) {
  return KeyCalls::OrderKeySet(set, order, false, outList);
}
inline SdkError OrderKeySet(KeySetRef set, std::int32_t order, PGPBool reverse, KeyListRef* outList) {
  return KeyCalls::OrderKeySet(set, order, reverse != 0, outList);
}

// The key-set generation's call takes no options: the choice is recorded, not
// certified. The key-database generation's takes them.
inline SdkError SetPrimaryUserID(KeyObjRef userID) {
  TarnwickEngine::OptionListArgs none;
  none.closed = true;
  return KeyCalls::SetPrimaryUserID(userID, none);
}
using KeyCalls::SetPrimaryUserID;

// The key-database generation names the buffer before its size.
inline SdkError GetPrimaryUserIDName(KeyObjRef key, char* buffer, std::uint32_t bufferSize,
                                     std::uint32_t* outLength) {
  return KeyCalls::GetPrimaryUserIDName(key, bufferSize, buffer, outLength);
}

}  // namespace TarnwickExports

// Start and end, contexts, output blocks, error texts.
#define TARNWICK_IMPLEMENTS_PGPsdkInit (TarnwickEngine::SdkInit)
#define TARNWICK_IMPLEMENTS_PGPsdkCleanup (TarnwickEngine::SdkCleanup)
#define TARNWICK_IMPLEMENTS_PGPNewContext (TarnwickEngine::NewContext)
#define TARNWICK_IMPLEMENTS_PGPFreeContext (TarnwickEngine::FreeContext)
#define TARNWICK_IMPLEMENTS_PGPFreeData (TarnwickEngine::FreeData)
#define TARNWICK_IMPLEMENTS_PGPGetErrorString (TarnwickEngine::GetErrorString)

// Keys both generations share.
#define TARNWICK_IMPLEMENTS_PGPNewKeySet (KeyCalls::NewKeySet)
#define TARNWICK_IMPLEMENTS_PGPFreeKeySet (KeyCalls::FreeKeySet)
#define TARNWICK_IMPLEMENTS_PGPCountKeys (KeyCalls::CountKeys)
#define TARNWICK_IMPLEMENTS_PGPAddKeys (KeyCalls::AddKeys)
#define TARNWICK_IMPLEMENTS_PGPCopyKeys (KeyCalls::CopyKeys)
#define TARNWICK_IMPLEMENTS_PGPFreeKeyList (KeyCalls::FreeKeyList)
#define TARNWICK_IMPLEMENTS_PGPNewKeyIter (KeyCalls::NewKeyIter)
#define TARNWICK_IMPLEMENTS_PGPFreeKeyIter (KeyCalls::FreeKeyIter)
#define TARNWICK_IMPLEMENTS_PGPKeyIterNext (KeyCalls::KeyIterNext)
#define TARNWICK_IMPLEMENTS_PGPKeyIterNextSubKey (KeyCalls::KeyIterNextSubKey)
#define TARNWICK_IMPLEMENTS_PGPNewKeyDB (KeyCalls::NewKeyDB)
#define TARNWICK_IMPLEMENTS_PGPFreeKeyDB (KeyCalls::FreeKeyDB)
#define TARNWICK_IMPLEMENTS_PGPPeekKeySetKeyDB (KeyCalls::PeekKeySetKeyDB)
#define TARNWICK_IMPLEMENTS_PGPPeekKeyDBRootKeySet (KeyCalls::PeekKeyDBRootKeySet)
#define TARNWICK_IMPLEMENTS_PGPNewKeyIterFromKeyDB (KeyCalls::NewKeyIterFromKeyDB)
#define TARNWICK_IMPLEMENTS_PGPKeyIterNextKeyDBObj (KeyCalls::KeyIterNextKeyDBObj)
#define TARNWICK_IMPLEMENTS_PGPGetKeyIDFromKey (KeyCalls::GetKeyIDFromKey)
#define TARNWICK_IMPLEMENTS_PGPGetKeyIDFromSubKey (KeyCalls::GetKeyIDFromSubKey)
#define TARNWICK_IMPLEMENTS_PGPGetSubKeyBoolean (KeyCalls::GetSubKeyBoolean)
#define TARNWICK_IMPLEMENTS_PGPGetSubKeyNumber (KeyCalls::GetSubKeyNumber)
#define TARNWICK_IMPLEMENTS_PGPGetSubKeyTime (KeyCalls::GetSubKeyTime)
#define TARNWICK_IMPLEMENTS_PGPGetYMDFromPGPTime (KeyCalls::GetYMDFromPGPTime)
#define TARNWICK_IMPLEMENTS_PGPCommitKeyRingChanges (KeyCalls::CommitKeyRingChanges)
#define TARNWICK_IMPLEMENTS_PGPPropagateTrust (KeyCalls::PropagateTrust)
#define TARNWICK_IMPLEMENTS_PGPCheckKeyRingSigs (KeyCalls::CheckKeyRingSigs)
#define TARNWICK_IMPLEMENTS_PGPImport (KeyCalls::Import)
#define TARNWICK_IMPLEMENTS_PGPExport (KeyCalls::Export)
#define TARNWICK_IMPLEMENTS_PGPExportKeySet (KeyCalls::ExportKeySet)
#define TARNWICK_IMPLEMENTS_PGPImportKeySet (KeyCalls::ImportKeySet)
#define TARNWICK_IMPLEMENTS_PGPAddUserID (KeyCalls::AddUserID)
#define TARNWICK_IMPLEMENTS_PGPGenerateKey (TarnwickEngine::GenerateKey)
#define TARNWICK_IMPLEMENTS_PGPGenerateSubKey (TarnwickEngine::GenerateSubKey)

// Keys of one generation. The two generations' PGPOrderKeySet and
// PGPSetPrimaryUserID differ in shape; each library's row picks its overload.
#define TARNWICK_IMPLEMENTS_PGPOrderKeySet (OrderKeySet)
#define TARNWICK_IMPLEMENTS_PGPSetPrimaryUserID (SetPrimaryUserID)
#define TARNWICK_IMPLEMENTS_PGPNewSingletonKeySet (KeyCalls::NewSingletonKeySet)
#define TARNWICK_IMPLEMENTS_PGPKeyIterNextUserID (KeyCalls::KeyIterNextUserID)
#define TARNWICK_IMPLEMENTS_PGPGetKeyBoolean (KeyCalls::GetKeyBoolean)
#define TARNWICK_IMPLEMENTS_PGPGetKeyNumber (KeyCalls::GetKeyNumber)
#define TARNWICK_IMPLEMENTS_PGPGetKeyTime (KeyCalls::GetKeyTime)
#define TARNWICK_IMPLEMENTS_PGPGetKeyPropertyBuffer (KeyCalls::GetKeyPropertyBuffer)
#define TARNWICK_IMPLEMENTS_PGPGetUserIDStringBuffer (KeyCalls::GetUserIDStringBuffer)
#define TARNWICK_IMPLEMENTS_PGPGetPrimaryUserIDNameBuffer (KeyCalls::GetPrimaryUserIDName)
#define TARNWICK_IMPLEMENTS_PGPRemoveUserID (KeyCalls::RemoveUserID)
#define TARNWICK_IMPLEMENTS_PGPNewOneKeySet (KeyCalls::NewSingletonKeySet)
#define TARNWICK_IMPLEMENTS_PGPGetKeyDBObjBooleanProperty (KeyCalls::GetKeyDBObjBooleanProperty)
#define TARNWICK_IMPLEMENTS_PGPGetKeyDBObjNumericProperty (KeyCalls::GetKeyDBObjNumericProperty)
#define TARNWICK_IMPLEMENTS_PGPGetKeyDBObjTimeProperty (KeyCalls::GetKeyDBObjTimeProperty)
#define TARNWICK_IMPLEMENTS_PGPGetKeyDBObjDataProperty (KeyCalls::GetKeyDBObjDataProperty)
#define TARNWICK_IMPLEMENTS_PGPGetPrimaryUserIDName (GetPrimaryUserIDName)
#define TARNWICK_IMPLEMENTS_PGPDeleteKeyDBObj (KeyCalls::DeleteKeyDBObj)

// Messages and their files.
#define TARNWICK_IMPLEMENTS_PGPNewFileSpecFromFullPath (TarnwickEngine::NewFileSpecFromFullPath)
#define TARNWICK_IMPLEMENTS_PGPFreeFileSpec (TarnwickEngine::FreeFileSpec)
#define TARNWICK_IMPLEMENTS_PGPEncode (TarnwickEngine::Encode)
#define TARNWICK_IMPLEMENTS_PGPDecode (TarnwickEngine::Decode)

// The random pool and the entropy a key needs.
#define TARNWICK_IMPLEMENTS_PGPGlobalRandomPoolAddKeystroke (AddKeystrokeToPool)
#define TARNWICK_IMPLEMENTS_PGPGlobalRandomPoolMouseMoved (AddMouseMoveToPool)
#define TARNWICK_IMPLEMENTS_PGPGlobalRandomPoolGetEntropy (PoolEntropy)
#define TARNWICK_IMPLEMENTS_PGPGetKeyEntropyNeeded (TarnwickEngine::KeyEntropyNeeded)

// Option lists and the option constructors.
#define TARNWICK_IMPLEMENTS_PGPNewOptionList (TarnwickEngine::NewOptionList)
#define TARNWICK_IMPLEMENTS_PGPFreeOptionList (TarnwickEngine::FreeOptionList)
#define TARNWICK_IMPLEMENTS_PGPOLastOption (TarnwickEngine::LastOption)
#define TARNWICK_IMPLEMENTS_PGPBuildOptionList (TarnwickEngine::BuildOptionList)
#define TARNWICK_IMPLEMENTS_PGPAppendOptionList (TarnwickEngine::AppendOptionList)
#define TARNWICK_IMPLEMENTS_PGPOSignWithKey (OptionConstructors::SignWithKey)
#define TARNWICK_IMPLEMENTS_PGPODetachedSig (OptionConstructors::DetachedSig)
#define TARNWICK_IMPLEMENTS_PGPOInputFile (OptionConstructors::PGPOInputFile)
#define TARNWICK_IMPLEMENTS_PGPOInputBuffer (OptionConstructors::PGPOInputBuffer)
#define TARNWICK_IMPLEMENTS_PGPOOutputFile (OptionConstructors::PGPOOutputFile)
#define TARNWICK_IMPLEMENTS_PGPOAllocatedOutputBuffer (OptionConstructors::PGPOAllocatedOutputBuffer)
#define TARNWICK_IMPLEMENTS_PGPOEncryptToKeySet (OptionConstructors::PGPOEncryptToKeySet)
#define TARNWICK_IMPLEMENTS_PGPOEventHandler (OptionConstructors::PGPOEventHandler)
#define TARNWICK_IMPLEMENTS_PGPOArmorOutput (OptionConstructors::PGPOArmorOutput)
#define TARNWICK_IMPLEMENTS_PGPOKeyDBRef (OptionConstructors::PGPOKeyDBRef)
#define TARNWICK_IMPLEMENTS_PGPOKeySetRef (OptionConstructors::PGPOKeySetRef)
#define TARNWICK_IMPLEMENTS_PGPOKeyGenParams (OptionConstructors::PGPOKeyGenParams)
#define TARNWICK_IMPLEMENTS_PGPOKeyGenName (OptionConstructors::PGPOKeyGenName)
#define TARNWICK_IMPLEMENTS_PGPOExpiration (OptionConstructors::PGPOExpiration)
#define TARNWICK_IMPLEMENTS_PGPOKeyGenMasterKey (OptionConstructors::PGPOKeyGenMasterKey)
#define TARNWICK_IMPLEMENTS_PGPOPreferredAlgorithms (OptionConstructors::PGPOPreferredAlgorithms)
#define TARNWICK_IMPLEMENTS_PGPOKeyGenFast (OptionConstructors::PGPOKeyGenFast)
#define TARNWICK_IMPLEMENTS_PGPOPassphraseBuffer (OptionConstructors::PGPOPassphraseBuffer)
#define TARNWICK_IMPLEMENTS_PGPOPassphrase (OptionConstructors::PGPOPassphrase)
#define TARNWICK_IMPLEMENTS_PGPOCompression (OptionConstructors::PGPOCompression)
#define TARNWICK_IMPLEMENTS_PGPOVersionString (OptionConstructors::PGPOVersionString)
#define TARNWICK_IMPLEMENTS_PGPOExportKeySet (OptionConstructors::PGPOExportKeySet)
#define TARNWICK_IMPLEMENTS_PGPOExportPrivateKeys (OptionConstructors::PGPOExportPrivateKeys)
