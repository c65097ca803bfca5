// What the engine tells about itself for tests.
#pragma once

#include <cstddef>

#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

// Engine objects alive in the process right now (constructed, not yet destroyed).
TARNWICK_ENGINE_API std::size_t LiveObjectCount() noexcept;

}  // namespace TarnwickEngine
