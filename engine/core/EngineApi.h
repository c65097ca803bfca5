// Marks what the core library exports to the SDK libraries built on it. The core
// is compiled with hidden visibility; only what carries this mark is reachable.
#pragma once

#define TARNWICK_ENGINE_API __attribute__((visibility("default")))
