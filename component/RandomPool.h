// Feeding the SDK's random pool from the user's keyboard and mouse.
#pragma once

#include "sdk/Export.h"

namespace Tarnwick {

// Reports every key whose state changed, and a moved cursor, since the
// previous call to the SDK's random pool. Called often, on the thread of the
// user interface (the demo calls it whenever its message loop is idle).
TARNWICK_API void FeedRandomPool();

}  // namespace Tarnwick
