// Module PGP_SDK: finds and loads the SDK library of either generation and
// offers every SDK entry the system uses as an operation of the same name.
//
// Operations never throw. When no library is loaded, or the library lacks an
// entry, an operation returns its missing result (SdkEntryMissing, null or 0)
// instead. Entries are looked up on first use and the address is kept; a
// failed lookup is tried again at the next call.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "sdk/Export.h"
#include "sdk/SdkEntry.h"
#include "sdk/SdkEntryTable.h"

namespace PGP_SDK {

using SdkAbi::ContextRef;
using SdkAbi::FileSpecRef;
using SdkAbi::KeyDBRef;
using SdkAbi::KeyIterRef;
using SdkAbi::KeyListRef;
using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::OptionListRef;
using SdkAbi::PGPBool;
using SdkAbi::PGPTime;
using TPGPKeyID = SdkAbi::KeyID;

// The SDK time value that means "never expires".
inline constexpr PGPTime NoExpiration = 0;

// Closes every variable list of option lists.
inline const OptionListRef OptionListEnd = SdkAbi::OptionListEnd();

// The general exception of the system: a message and nothing else.
class TARNWICK_API Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// ---- Library loading and generation ------------------------------------------

// Loads "PGP_SDK.DLL" (key-set generation), else "PGPSDK.DLL" (key-database
// generation), unless a library is loaded already. True when one is loaded.
TARNWICK_API bool LoadSdkLibrary();
// LoadSdkLibrary, then the SDK's PGPsdkInit; SdkEntryMissing without either.
TARNWICK_API SdkError InitSdk();
// The SDK's PGPsdkCleanup, then unloads the library.
TARNWICK_API SdkError CleanupSdk();
// The binding's own shut-down, after the component's: clears SdkLibraryPath.
TARNWICK_API void ShutdownBinding();

// True for the key-set generation, false for the key-database generation.
TARNWICK_API bool KeySetApi();
// The file names LoadSdkLibrary tries, in its order.
TARNWICK_API std::vector<std::string> SdkLibraryFileNames();
// Directory of the loaded library, ending with "/"; empty before a load.
TARNWICK_API std::string SdkLibraryPath();
// The loaded library, or null.
TARNWICK_API void* SdkLibrary();

// ---- Error text --------------------------------------------------------------

// The message for a code: the SDK's own text in its range, otherwise
// "Undescribed PGP Error " and the number. Throws Exception when the SDK
// cannot describe a code of its range.
TARNWICK_API std::string GetSdkErrorText(SdkError code);

// ---- Operations made from the table ------------------------------------------

#define PGP_SDK_DECLARE_PLAIN(Name, Missing, Null) \
  extern TARNWICK_API const detail::Entry<SdkAbi::Name##_Fn> Name;
#define PGP_SDK_DECLARE_OPTION(Name, Ret, Params, Args) \
  extern TARNWICK_API const detail::Entry<SdkAbi::Name##_Fn> Name;
#define PGP_SDK_DECLARE_PAIRED(Name, KeyDBName, Missing) \
  extern TARNWICK_API const detail::Entry<SdkAbi::KeySet::Name##_Fn> Name;
#define PGP_SDK_DECLARE_OPEN_ARRAY(Name, Missing) \
  extern TARNWICK_API const detail::OpenArrayEntry<SdkAbi::Name##_Fn> Name;
#define PGP_SDK_DECLARE_SINGLE_LIST(Name) extern TARNWICK_API const detail::SingleListEntry<SdkAbi::Name##_Fn> Name;
PGP_SDK_PLAIN_ENTRIES(PGP_SDK_DECLARE_PLAIN)
SDK_ABI_OPTION_CONSTRUCTORS(PGP_SDK_DECLARE_OPTION)
PGP_SDK_PAIRED_ENTRIES(PGP_SDK_DECLARE_PAIRED)
PGP_SDK_OPEN_ARRAY_ENTRIES(PGP_SDK_DECLARE_OPEN_ARRAY)
PGP_SDK_SINGLE_LIST_ENTRIES(PGP_SDK_DECLARE_SINGLE_LIST)
#undef PGP_SDK_DECLARE_PLAIN
#undef PGP_SDK_DECLARE_OPTION
#undef PGP_SDK_DECLARE_PAIRED
#undef PGP_SDK_DECLARE_OPEN_ARRAY
#undef PGP_SDK_DECLARE_SINGLE_LIST

// ---- Operations whose entry or arguments depend on the generation ------------

// Key-database generation: a false "reverse" argument is inserted third.
TARNWICK_API SdkError PGPOrderKeySet(KeySetRef set, std::int32_t order, KeyListRef* outList);
// Key-database generation: PGPKeyIterNextKeyDBObj with object kind 4.
TARNWICK_API SdkError PGPKeyIterNextUserID(KeyIterRef iter, KeyObjRef* outUserID);
// Key-database generation: "PGPGetKeyDBObjDataProperty", buffer before size.
TARNWICK_API SdkError PGPGetKeyPropertyBuffer(KeyObjRef key, std::int32_t property, std::uint32_t bufferSize,
                                              void* buffer, std::uint32_t* outLength);
// Key-database generation: PGPGetKeyPropertyBuffer with property 1200.
TARNWICK_API SdkError PGPGetUserIDStringBuffer(KeyObjRef userID, std::int32_t property, std::uint32_t bufferSize,
                                               char* buffer, std::uint32_t* outLength);
// Key-database generation: "PGPGetPrimaryUserIDName", buffer before size.
TARNWICK_API SdkError PGPGetPrimaryUserIDNameBuffer(KeyObjRef key, std::uint32_t bufferSize, char* buffer,
                                                    std::uint32_t* outLength);
// Key-set generation: the user ID alone; key-database generation: with the lists.
TARNWICK_API SdkError PGPSetPrimaryUserID(KeyObjRef userID, OptionArray lists);

// ---- Operations with a shape of their own ------------------------------------

// Passes two zero arguments after the caller's three.
TARNWICK_API SdkError PGPCheckKeyRingSigs(KeySetRef keysToCheck, void* otherKeys, PGPBool checkAll);
// Sets the three outputs to 0 when the entry is missing.
TARNWICK_API void PGPGetYMDFromPGPTime(PGPTime time, std::uint16_t* outYear, std::uint16_t* outMonth,
                                       std::uint16_t* outDay);
// The context is taken like the other option-list calls but not passed on.
TARNWICK_API SdkError PGPAppendOptionList(ContextRef context, OptionListRef list, OptionArray lists);
// Sets the out list to null before anything else.
TARNWICK_API SdkError PGPBuildOptionList(ContextRef context, OptionListRef* outList, OptionArray lists);
// Looked up afresh at every call. Missing: SdkEntryMissing read as unsigned.
TARNWICK_API std::uint32_t PGPGetKeyEntropyNeeded(ContextRef context, OptionArray lists);

}  // namespace PGP_SDK
