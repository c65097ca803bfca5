/*
 * Maps the exception being handled to a result code, and an EngineError's code to text.
 */
#include "engine/core/EngineError.h"

#include <new>

#include "engine/core/EntryGuard.h"
#include "engine/core/ErrorText.h"

namespace TarnwickEngine {

const char* EngineError::what() const noexcept {
  const char* text = ErrorText(code_);
  return text != nullptr ? text : "engine error";
}

SdkAbi::SdkError CodeOfCurrentException() noexcept {
  try {
    // Rethrows so the handlers can sort by type; with no exception in flight this terminates.
    throw;
  } catch (const EngineError& error) {
    return error.Code();
  } catch (const std::bad_alloc&) {
    return kPGPError_OutOfMemory;
  } catch (...) {
    return kPGPError_InternalError;
  }
}

}  // namespace TarnwickEngine
