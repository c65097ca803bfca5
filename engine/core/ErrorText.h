// Texts of the engine's result codes.
#pragma once

#include <cstdint>
#include <span>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

struct ErrorEntry {
  SdkAbi::SdkError code;
  const char* text;
};

// Every code the engine defines, with its text.
TARNWICK_ENGINE_API std::span<const ErrorEntry> ErrorTable() noexcept;

// The text of a code in the table, or null.
TARNWICK_ENGINE_API const char* ErrorText(SdkAbi::SdkError code) noexcept;

// PGPGetErrorString: writes the code's text, NUL-terminated and cut to
// bufferSize - 1 bytes, into buffer. A code of the SDK's range without a text
// gets "Unknown error <code>". Codes outside the range, a null buffer or a
// size of 0 give kPGPError_BadParams and leave the buffer untouched.
TARNWICK_ENGINE_API SdkAbi::SdkError GetErrorString(SdkAbi::SdkError code, std::uint32_t bufferSize,
                                                    char* buffer) noexcept;

}  // namespace TarnwickEngine
