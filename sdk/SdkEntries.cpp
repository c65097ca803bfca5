// The binding operations made from the entry table.
#include <type_traits>

#include "sdk/PGP_SDK.h"

namespace PGP_SDK {

using detail::NullHandle;

// Null is replaced by Passed or ShortCut. With ShortCut, a null first pointer gives a zero result
// before any lookup, even with no library loaded.
#define PGP_SDK_DEFINE_PLAIN(Name, Missing, Null) \
  const detail::Entry<SdkAbi::Name##_Fn> Name{{#Name, #Name}, Missing, NullHandle::Null};
#define PGP_SDK_DEFINE_OPTION(Name, Ret, Params, Args) \
  const detail::Entry<SdkAbi::Name##_Fn> Name{{#Name, #Name}, nullptr};
// The operation carries the key-set name but looks up KeyDBName in the other generation. One
// function type calls either entry, hence the assertion.
#define PGP_SDK_DEFINE_PAIRED(Name, KeyDBName, Missing)                                                      \
  static_assert(std::is_same_v<SdkAbi::KeySet::Name##_Fn, SdkAbi::KeyDB::KeyDBName##_Fn>,                    \
                "both names of a pair must take the same arguments");                                       \
  const detail::Entry<SdkAbi::KeySet::Name##_Fn> Name{{#KeyDBName, #Name}, Missing};
#define PGP_SDK_DEFINE_OPEN_ARRAY(Name, Missing) \
  const detail::OpenArrayEntry<SdkAbi::Name##_Fn> Name{{#Name, #Name}, Missing};
#define PGP_SDK_DEFINE_SINGLE_LIST(Name) const detail::SingleListEntry<SdkAbi::Name##_Fn> Name{{#Name, #Name}};

PGP_SDK_PLAIN_ENTRIES(PGP_SDK_DEFINE_PLAIN)
SDK_ABI_OPTION_CONSTRUCTORS(PGP_SDK_DEFINE_OPTION)
PGP_SDK_PAIRED_ENTRIES(PGP_SDK_DEFINE_PAIRED)
PGP_SDK_OPEN_ARRAY_ENTRIES(PGP_SDK_DEFINE_OPEN_ARRAY)
PGP_SDK_SINGLE_LIST_ENTRIES(PGP_SDK_DEFINE_SINGLE_LIST)

namespace detail {
// SingleListEntry is defined in a header that PGP_SDK.h includes before it declares the
// operations, so it reaches PGPOLastOption through this function.
OptionListRef LastOptionFor(ContextRef context) { return PGP_SDK::PGPOLastOption(context); }
}  // namespace detail

}  // namespace PGP_SDK
