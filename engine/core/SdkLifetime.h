// PGPsdkInit and PGPsdkCleanup. Starts are counted: each init needs one
// cleanup, and only the last cleanup ends the SDK's run.
//
// The first init seeds the random pool from the system. The last cleanup wipes
// the pool (a later init seeds it afresh) and whatever secrets other rooms
// asked it to forget, and lets the worker threads go (core/WorkerPool.h:
// joined once no call uses them; the next use starts them again); objects
// still alive stay valid until
// they are freed, so a caller that cleans up too early loses nothing but the
// pool. Nothing requires init: contexts and option lists work without it, and
// the pool seeds itself on first use. A cleanup without a matching init
// returns kPGPError_NotInitialized and does nothing.
#pragma once

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

TARNWICK_ENGINE_API SdkAbi::SdkError SdkInit();
TARNWICK_ENGINE_API SdkAbi::SdkError SdkCleanup();

// A room above the core that keeps secrets from one call to the next names
// the function that forgets them, once, while the library loads; the last
// cleanup calls it after wiping the pool.
bool ForgetAtLastCleanup(void (*forget)() noexcept);

}  // namespace TarnwickEngine
