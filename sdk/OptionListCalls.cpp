// Calls of variadic SDK entries: the fixed arguments, every option list given,
// then OptionListEnd. The number of lists is known only at run time, so the
// call is formed with libffi.
#include <ffi.h>

#include <vector>

#include "sdk/PGP_SDK.h"

namespace PGP_SDK {
namespace detail {
namespace {

ffi_type* FfiTypeOf(unsigned char kind) {
  switch (kind) {
    case kInt32:
      return &ffi_type_sint32;
    case kUInt32:
      return &ffi_type_uint32;
    default:
      return &ffi_type_pointer;
  }
}

}  // namespace

bool CallWithOptionLists(void* entry, void* result, std::size_t resultKind, std::size_t fixedCount,
                         void* const* fixedValues, const unsigned char* fixedKinds, OptionArray lists) {
  try {
    const std::size_t total = fixedCount + lists.size() + 1;
    std::vector<ffi_type*> types;
    std::vector<void*> values;
    std::vector<OptionListRef> variadic(lists.begin(), lists.end());
    variadic.push_back(OptionListEnd);
    types.reserve(total);
    values.reserve(total);
    for (std::size_t i = 0; i < fixedCount; ++i) {
      types.push_back(FfiTypeOf(fixedKinds[i]));
      values.push_back(fixedValues[i]);
    }
    for (OptionListRef& list : variadic) {
      types.push_back(&ffi_type_pointer);
      values.push_back(&list);
    }
    ffi_cif cif;
    if (ffi_prep_cif_var(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(fixedCount), static_cast<unsigned>(total),
                         FfiTypeOf(static_cast<unsigned char>(resultKind)), types.data()) != FFI_OK) {
      return false;
    }
    // libffi widens integral results to a whole ffi_arg.
    ffi_arg raw = 0;
    void* pointerResult = nullptr;
    void* resultSlot = resultKind == kPointer ? static_cast<void*>(&pointerResult) : static_cast<void*>(&raw);
    ffi_call(&cif, reinterpret_cast<void (*)()>(entry), resultSlot, values.data());
    if (resultKind == kPointer) {
      *static_cast<void**>(result) = pointerResult;
    } else if (resultKind == kInt32) {
      *static_cast<std::int32_t*>(result) = static_cast<std::int32_t>(raw);
    } else {
      *static_cast<std::uint32_t*>(result) = static_cast<std::uint32_t>(raw);
    }
    return true;
  } catch (...) {
    // Out of memory while forming the call: report it as an unreachable entry.
    return false;
  }
}

}  // namespace detail

namespace {

const detail::OpenArrayEntry<SdkAbi::PGPAppendOptionList_Fn> AppendOptionList{
    {"PGPAppendOptionList", "PGPAppendOptionList"}, SdkEntryMissing};
const detail::OpenArrayEntry<SdkAbi::PGPBuildOptionList_Fn> BuildOptionList{
    {"PGPBuildOptionList", "PGPBuildOptionList"}, SdkEntryMissing};

}  // namespace

SdkError PGPAppendOptionList(ContextRef /*context*/, OptionListRef list, OptionArray lists) {
  return AppendOptionList(list, lists);
}

SdkError PGPBuildOptionList(ContextRef context, OptionListRef* outList, OptionArray lists) {
  if (outList != nullptr) *outList = nullptr;
  return BuildOptionList(context, outList, lists);
}

std::uint32_t PGPGetKeyEntropyNeeded(ContextRef context, OptionArray lists) {
  constexpr auto kMissing = static_cast<std::uint32_t>(SdkEntryMissing);
  void* entry = detail::LookupEntry("PGPGetKeyEntropyNeeded");
  if (entry == nullptr) return kMissing;
  return detail::CallVariadic<std::uint32_t, ContextRef>(entry, kMissing, lists, context);
}

}  // namespace PGP_SDK
