// Contexts: the object every thread of a caller makes first and hands to most
// calls. A context owns its closing list (PGPOLastOption), made with it and
// freed with it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/Object.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API Context final : public Object {
 public:
  static constexpr KindSet kKinds{ObjectKind::Context};

  explicit Context(SdkAbi::OptionListRef closingList) noexcept
      : Object(ObjectKind::Context), closingList_(closingList) {}

  // The handle of this context's closing list.
  SdkAbi::OptionListRef ClosingList() const noexcept { return closingList_; }

 private:
  SdkAbi::OptionListRef closingList_;
};

// PGPNewContext: only kContextApiVersion is accepted (else kPGPError_IncompatibleAPI);
// *outContext is null on every failure.
TARNWICK_ENGINE_API SdkAbi::SdkError NewContext(std::uint32_t version, SdkAbi::ContextRef* outContext);
// PGPFreeContext: frees the context and its closing list. Objects made with
// the context are the caller's to free; they do not depend on it.
TARNWICK_ENGINE_API SdkAbi::SdkError FreeContext(SdkAbi::ContextRef context);

// The live context behind a handle; kPGPError_BadParams otherwise.
TARNWICK_ENGINE_API std::shared_ptr<Context> RequireContext(SdkAbi::ContextRef context);

}  // namespace TarnwickEngine
