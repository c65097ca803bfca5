/*
 * Creates, extends and frees option lists, and gathers the options of lists passed to a call.
 * Callers pass handles; these are resolved through the registry, and the options are copied out
 * before any temporary list is removed. That removal sits in a destructor, so it also happens when
 * a check throws. Persistent lists and closing lists are left registered by it.
 */
#include "engine/core/OptionLists.h"

#include <span>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Context.h"
#include "engine/core/OptionList.h"
#include "engine/core/Registry.h"

namespace TarnwickEngine {
namespace {

std::shared_ptr<OptionList> RequireOptionsList(SdkAbi::OptionListRef handle) {
  auto list = Require<OptionList>(handle);
  Check(!list->IsClosing());
  return list;
}

// Takes the temporary lists among a call's lists out of the registry when the
// call is done with them, however it ends.
class TemporaryListsConsumer {
 public:
  explicit TemporaryListsConsumer(std::span<const SdkAbi::OptionListRef> lists) noexcept : lists_(lists) {}
  ~TemporaryListsConsumer() {
    for (SdkAbi::OptionListRef handle : lists_) {
      // A handle given twice is already gone the second time, and a bad handle may be among them,
      // so null is skipped rather than treated as an error.
      const auto list = Lookup<OptionList>(handle);
      if (list != nullptr && list->IsTemporary()) Registry::Global().Remove(HandleValue(handle), OptionList::kKinds);
    }
  }
  TemporaryListsConsumer(const TemporaryListsConsumer&) = delete;
  TemporaryListsConsumer& operator=(const TemporaryListsConsumer&) = delete;

 private:
  // Borrowed, so the handles must outlive this object.
  std::span<const SdkAbi::OptionListRef> lists_;
};

}  // namespace

OptionSequence CollectOptions(const OptionListArgs& args) {
  // Made before the first check, so temporary lists are consumed even when the end marker was
  // missing or a later handle is bad.
  const TemporaryListsConsumer consumer(args.lists);
  Check(args.closed);
  OptionSequence options;
  for (SdkAbi::OptionListRef handle : args.lists) {
    const auto list = RequireOptionsList(handle);
    options.insert(options.end(), list->Options().begin(), list->Options().end());
  }
  return options;
}

OptionSequence CollectSingleList(SdkAbi::OptionListRef handle) {
  const TemporaryListsConsumer consumer(std::span(&handle, 1));
  // The returned copy is complete before the consumer's destructor removes the list.
  return RequireOptionsList(handle)->Options();
}

SdkAbi::OptionListRef PublishOptionList(OptionSequence options) {
  return Publish<SdkAbi::OptionListRef>(std::make_shared<OptionList>(std::move(options)));
}

SdkAbi::OptionListRef PublishTemporaryOptionList(OptionSequence options) {
  return Publish<SdkAbi::OptionListRef>(
      std::make_shared<OptionList>(std::move(options), OptionList::Role::Temporary));
}

SdkAbi::SdkError NewOptionList(SdkAbi::ContextRef context, SdkAbi::OptionListRef* outList) {
  Check(outList != nullptr);
  *outList = nullptr;
  RequireContext(context);
  *outList = PublishOptionList({});
  return kPGPError_NoError;
}

SdkAbi::SdkError BuildOptionList(SdkAbi::ContextRef context, SdkAbi::OptionListRef* outList,
                                 const OptionListArgs& args) {
  if (outList != nullptr) *outList = nullptr;
  // Collected first, so the lists given are consumed whatever else is wrong.
  OptionSequence options = CollectOptions(args);
  Check(outList != nullptr);
  RequireContext(context);
  *outList = PublishOptionList(std::move(options));
  return kPGPError_NoError;
}

SdkAbi::SdkError AppendOptionList(SdkAbi::OptionListRef list, const OptionListArgs& args) {
  // Collecting first consumes the temporary lists even if the target is bad. It also lets a
  // persistent list be appended to itself: [a, b] becomes [a, b, a, b].
  OptionSequence options = CollectOptions(args);
  const auto target = RequireOptionsList(list);
  target->Append(std::move(options));
  return kPGPError_NoError;
}

SdkAbi::SdkError FreeOptionList(SdkAbi::OptionListRef list) {
  const auto found = Require<OptionList>(list);
  if (found->IsClosing()) return kPGPError_NoError;
  // Another thread may have removed the list since the lookup above; then this call fails instead
  // of reporting a second success.
  Check(Registry::Global().Remove(HandleValue(list), OptionList::kKinds) != nullptr);
  return kPGPError_NoError;
}

SdkAbi::OptionListRef LastOption(SdkAbi::ContextRef context) { return RequireContext(context)->ClosingList(); }

bool IsClosingListOf(SdkAbi::ContextRef context, SdkAbi::OptionListRef closing) {
  // Lookup, not Require: a dead context answers false instead of throwing.
  const auto found = Lookup<Context>(context);
  return found != nullptr && closing != nullptr && found->ClosingList() == closing;
}

}  // namespace TarnwickEngine
