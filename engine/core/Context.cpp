/*
 * Makes and frees contexts through the global registry. The closing list is published first
 * because the context stores its handle, and freeing reads that handle back from the removed
 * context.
 */
#include "engine/core/Context.h"

#include "engine/abi/ErrorCodes.h"
#include "engine/core/OptionList.h"
#include "engine/core/Registry.h"

namespace TarnwickEngine {

SdkAbi::SdkError NewContext(std::uint32_t version, SdkAbi::ContextRef* outContext) {
  Check(outContext != nullptr);
  *outContext = nullptr;
  Check(version == SdkAbi::kContextApiVersion, kPGPError_IncompatibleAPI);

  const auto closingList = Publish<SdkAbi::OptionListRef>(std::make_shared<OptionList>(OptionList::Role::Closing));
  // The list is already registered while publishing the context can still throw, so its handle
  // stays pending until the context exists.
  PendingHandle pendingClosingList(HandleValue(closingList), OptionList::kKinds);
  *outContext = Publish<SdkAbi::ContextRef>(std::make_shared<Context>(closingList));
  pendingClosingList.Keep();
  return kPGPError_NoError;
}

SdkAbi::SdkError FreeContext(SdkAbi::ContextRef context) {
  const auto removed = std::dynamic_pointer_cast<Context>(Registry::Global().Remove(HandleValue(context), Context::kKinds));
  // Throws kPGPError_BadParams before any closing list is touched.
  Check(removed != nullptr);
  Registry::Global().Remove(HandleValue(removed->ClosingList()), OptionList::kKinds);
  return kPGPError_NoError;
}

std::shared_ptr<Context> RequireContext(SdkAbi::ContextRef context) { return Require<Context>(context); }

}  // namespace TarnwickEngine
