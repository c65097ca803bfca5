/*
 * Carries progress and signature events from the SDK's C callback to C++ code. The constructor
 * copies the thread's handler, Option registers Handle with the object as user value, and Failed,
 * called after the SDK returns, rethrows what the handler threw. The object must therefore outlive
 * the SDK call.
 */
#include "component/MessageEvents.h"

#include <utility>

#include "component/CallScope.h"

namespace Tarnwick {
namespace {

thread_local TProgressHandler t_progressHandler;

}  // namespace

void SetProgressHandler(TProgressHandler Handler) { t_progressHandler = std::move(Handler); }

// A copy: a handler that replaces itself while it runs keeps running.
MessageEvents::MessageEvents(TPGPEventSignatureDataArray* signatures)
    : handler_(t_progressHandler), signatures_(signatures) {}

OptionListRef MessageEvents::Option(ContextRef context) { return PGP_SDK::PGPOEventHandler(context, &Handle, this); }

bool MessageEvents::Failed(SdkError result) {
  // Checked before result, so the exception goes on whatever code the SDK returned.
  if (thrown_) {
    NoteFailure(Codes::kPGPError_UserAbort, "the progress handler raised an exception");
    std::rethrow_exception(thrown_);
  }
  return Tarnwick::Failed(result);
}

SdkError MessageEvents::Handle(ContextRef context, SdkAbi::Event* event, void* userValue) {
  if (event == nullptr || userValue == nullptr) return 0;
  MessageEvents& self = *static_cast<MessageEvents*>(userValue);
  if (event->type == SdkAbi::kSignatureEvent) {
    return self.signatures_ != nullptr ? SignatureEventHandler(context, event, self.signatures_) : 0;
  }
  if (event->type != SdkAbi::kProgressEvent || !self.handler_) return 0;
  // Once the handler has thrown, it is not called again; further progress events just repeat the
  // cancellation.
  if (self.thrown_) return Codes::kPGPError_UserAbort;
  // The SDK is C: nothing may be thrown into it. A throw cancels.
  try {
    if (self.handler_(event->data.progressData.done, event->data.progressData.total)) return 0;
  } catch (...) {
    self.thrown_ = std::current_exception();
  }
  return Codes::kPGPError_UserAbort;
}

}  // namespace Tarnwick
