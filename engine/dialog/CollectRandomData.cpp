#include "engine/dialog/CollectRandomData.h"

#include <QPointer>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Context.h"
#include "engine/core/Option.h"
#include "engine/core/OptionList.h"
#include "engine/core/OptionLists.h"
#include "engine/dialog/QtHost.h"
#include "engine/dialog/RandomDataDialog.h"

namespace TarnwickDialog {

using namespace TarnwickEngine;

SdkAbi::OptionListRef ParentWindowOption(SdkAbi::ContextRef context, std::uintptr_t window) {
  RequireContext(context);
  OptionSequence options;
  options.push_back(Option{OptionType::UIParentWindow, ParentWindowValue{window}});
  return PublishTemporaryOptionList(std::move(options));
}

namespace {

// The dialog is owned by the call, but its parent window may delete it while
// it is open; then the pointer is cleared and there is nothing left to delete.
class OwnedDialog {
 public:
  explicit OwnedDialog(RandomDataDialog* dialog) noexcept : dialog_(dialog) {}
  ~OwnedDialog() { delete dialog_.data(); }
  OwnedDialog(const OwnedDialog&) = delete;
  OwnedDialog& operator=(const OwnedDialog&) = delete;

  RandomDataDialog* operator->() const noexcept { return dialog_.data(); }

 private:
  QPointer<RandomDataDialog> dialog_;
};

std::uintptr_t ParentWindowOf(const OptionSequence& options) {
  const Option* option = FindLastOption(options, OptionType::UIParentWindow);
  const auto* value = option != nullptr ? option->As<ParentWindowValue>() : nullptr;
  return value != nullptr ? value->window : 0;
}

}  // namespace

SdkAbi::SdkError CollectRandomData(SdkAbi::ContextRef context, std::uint32_t neededBits, const OptionListArgs& args) {
  // Collected first: the constructors' lists among them are consumed on
  // every path, a bad context included.
  const OptionSequence options = CollectOptions(args);
  RequireContext(context);
  if (neededBits == 0) return kPGPError_NoError;
  if (!CanShowWindowsHere()) return kPGPError_FeatureNotAvailable;

  const OwnedDialog dialog(new RandomDataDialog(neededBits, TopLevelWidgetOf(ParentWindowOf(options))));
  return dialog->Collect();
}

}  // namespace TarnwickDialog
