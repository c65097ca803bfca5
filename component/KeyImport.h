// Importing key text into a key set for the length of one operation.
#pragma once

#include <cstdint>
#include <vector>

#include "component/SdkHandles.h"
#include "component/TarnwickCore.h"

namespace Tarnwick {

// Imports every buffer into one new key set. In the key-database generation
// the set is the root set of a new key database, and only the first key of
// each buffer joins it; the caller then frees the set, then its database.
// False (and a null set) when a buffer cannot be imported or no key results;
// lists of different lengths give false without touching KeySet.
TARNWICK_API bool ImportKeys(ContextRef Context, const std::vector<const std::uint8_t*>& Buffers,
                             const std::vector<std::uint32_t>& Lengths, KeySetRef& KeySet);

// Imports one buffer and hands back the first key in key order. The key set is
// handed out whenever the import succeeded, also when no key could be taken.
TARNWICK_API bool GetFirstKey(ContextRef Context, const std::uint8_t* Buffer, std::uint32_t Length, KeySetRef& KeySet,
                              KeyObjRef& Key);

// Releases a key set from ImportKeys: the set, and in the key-database
// generation the database behind it.
TARNWICK_API void ReleaseImportedKeySet(KeySetRef KeySet);

struct ReleaseImported {
  SdkError operator()(KeySetRef keySet) const {
    ReleaseImportedKeySet(keySet);
    return 0;
  }
};
inline constexpr ReleaseImported kReleaseImported{};
// A guard for a key set that ImportKeys or GetFirstKey handed out.
using ImportedKeySet = SdkHandle<KeySetRef, kReleaseImported>;

}  // namespace Tarnwick
