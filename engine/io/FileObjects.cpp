/*
 * Turns absolute paths into registered file objects, removes them by handle and reads their paths
 * back for the calls that open them.
 */
#include "engine/io/FileObjects.h"

#include "engine/core/Context.h"
#include "engine/core/EngineError.h"
#include "engine/core/Registry.h"

namespace TarnwickEngine {

SdkAbi::SdkError NewFileSpecFromFullPath(SdkAbi::ContextRef context, const char* path, SdkAbi::FileSpecRef* outSpec) {
  Check(outSpec != nullptr);
  *outSpec = nullptr;
  RequireContext(context);
  // Null is tested before path[0] is read; an empty string fails because its first character is
  // the terminator.
  Check(path != nullptr && path[0] == '/');
  *outSpec = Publish<SdkAbi::FileSpecRef>(std::make_shared<FileSpec>(path));
  return kPGPError_NoError;
}

SdkAbi::SdkError FreeFileSpec(SdkAbi::FileSpecRef spec) {
  Check(Registry::Global().Remove(HandleValue(spec), FileSpec::kKinds) != nullptr);
  return kPGPError_NoError;
}

const std::string& FileSpecPath(const ObjectRef& object) {
  // The cast gives null for an empty reference as well as for another kind of object.
  const auto* spec = dynamic_cast<const FileSpec*>(object.get());
  Check(spec != nullptr);
  return spec->Path();
}

}  // namespace TarnwickEngine
