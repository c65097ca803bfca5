// The entries both generations export under the same name and shape, compiled
// once and linked into both libraries.
#include "engine/exports/EntryImplementations.h"

namespace TarnwickExports {
SDK_ABI_COMMON_ENTRIES(TARNWICK_DEFINE_ENTRY)
SDK_ABI_COMMON_VARIADIC_ENTRIES(TARNWICK_DEFINE_VARIADIC_ENTRY)
}  // namespace TarnwickExports
