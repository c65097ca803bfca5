// The exception the engine throws for a failure it can name with a result code.
// The entry guard turns it back into that code at the C boundary.
#pragma once

#include <exception>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API EngineError : public std::exception {
 public:
  explicit EngineError(SdkAbi::SdkError code) noexcept : code_(code) {}
  SdkAbi::SdkError Code() const noexcept { return code_; }
  const char* what() const noexcept override;

 private:
  SdkAbi::SdkError code_;
};

// Throws EngineError(code) unless the condition holds.
inline void Check(bool condition, SdkAbi::SdkError code = kPGPError_BadParams) {
  if (!condition) throw EngineError(code);
}

}  // namespace TarnwickEngine
