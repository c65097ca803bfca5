// The entries of the key-set generation only (libPGP_SDK.so).
#include "engine/exports/EntryImplementations.h"

namespace TarnwickExports {
SDK_ABI_KEYSET_ENTRIES(TARNWICK_DEFINE_ENTRY)
SDK_ABI_KEYSET_VARIADIC_ENTRIES(TARNWICK_DEFINE_VARIADIC_ENTRY)
}  // namespace TarnwickExports
