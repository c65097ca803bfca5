// The guard every exported entry runs its body in: no exception leaves the
// library. An EngineError becomes its code, bad_alloc kPGPError_OutOfMemory,
// anything else kPGPError_InternalError, and the entry returns what it returns
// on failure (the code, a null handle, ...; engine/abi/ExportMacros.h picks it
// by the entry's result type).
#pragma once

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

// The code for the exception being handled; call it only inside a catch block.
TARNWICK_ENGINE_API SdkAbi::SdkError CodeOfCurrentException() noexcept;

// Runs body; if it throws, returns onFailure(code) instead.
template <class Body, class OnFailure>
auto Guarded(Body&& body, OnFailure&& onFailure) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return onFailure(CodeOfCurrentException());
  }
}

}  // namespace TarnwickEngine
