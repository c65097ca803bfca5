// What the engine tells about itself for tests.
#pragma once

#include <cstddef>

#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

// Engine objects alive in the process right now (constructed, not yet destroyed).
TARNWICK_ENGINE_API std::size_t LiveObjectCount() noexcept;

// Decodes so far that decrypted their data in bulk rather than through RNP
// (messages/DirectDecryption.h): a road that falls back silently would
// otherwise only show as lost speed.
TARNWICK_ENGINE_API std::size_t BulkDecryptionCount() noexcept;

}  // namespace TarnwickEngine
