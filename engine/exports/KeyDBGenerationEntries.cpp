// The entries of the key-database generation only (libPGPSDK.so).
#include "engine/exports/EntryImplementations.h"

namespace TarnwickExports {
SDK_ABI_KEYDB_ENTRIES(TARNWICK_DEFINE_ENTRY)
SDK_ABI_KEYDB_VARIADIC_ENTRIES(TARNWICK_DEFINE_VARIADIC_ENTRY)
}  // namespace TarnwickExports
