// Calls of the variadic entries with any number of option lists, formed at run
// time with libffi as the binding forms them: the fixed pointer-sized
// arguments, every list, then (unless told otherwise) the end marker.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/abi/SdkAbi.h"

using OptionLists = std::vector<SdkAbi::OptionListRef>;

enum class Closing { WithEndMarker, WithoutEndMarker };

// The raw result register of the call.
std::uint64_t CallVariadic(void* entry, bool returnsPointer, const std::vector<void*>& fixed, const OptionLists& lists,
                           Closing closing);

template <class Fn>
void* EntryAddress(Fn entry) {
  return reinterpret_cast<void*>(entry);
}
