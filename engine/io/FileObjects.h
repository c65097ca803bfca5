// The file objects of PGPNewFileSpecFromFullPath: a full path that a later
// call opens (PGPOInputFile, PGPOOutputFile). Making one checks only that the
// path is absolute; whether it can be opened is the business of the call that
// opens it.
#pragma once

#include <memory>
#include <string>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/Object.h"
#include "engine/core/Option.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API FileSpec final : public Object {
 public:
  static constexpr KindSet kKinds{ObjectKind::FileSpec};

  explicit FileSpec(std::string path) : Object(ObjectKind::FileSpec), path_(std::move(path)) {}

  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

// PGPNewFileSpecFromFullPath: the path must be non-empty and start with '/'.
// *outSpec is null on every failure.
TARNWICK_ENGINE_API SdkAbi::SdkError NewFileSpecFromFullPath(SdkAbi::ContextRef context, const char* path,
                                                             SdkAbi::FileSpecRef* outSpec);
// PGPFreeFileSpec. Options that name the object keep it alive until they go.
TARNWICK_ENGINE_API SdkAbi::SdkError FreeFileSpec(SdkAbi::FileSpecRef spec);

// The path of the file object an option names; kPGPError_BadParams otherwise.
const std::string& FileSpecPath(const ObjectRef& object);

}  // namespace TarnwickEngine
