// The one event handler an encode or decode gives the SDK: progress goes to
// the thread's progress handler (component/Progress.h), signature events are
// kept for the signer report.
#pragma once

#include <exception>

#include "component/Decoding.h"
#include "component/Progress.h"

namespace Tarnwick {

class MessageEvents {
 public:
  // Takes the calling thread's progress handler; signatures (may be null)
  // receives the signature events.
  explicit MessageEvents(TPGPEventSignatureDataArray* signatures = nullptr);
  MessageEvents(const MessageEvents&) = delete;
  MessageEvents& operator=(const MessageEvents&) = delete;

  // True when there is anything to tell or keep, so the SDK needs the handler.
  bool Wanted() const { return handler_ || signatures_ != nullptr; }
  OptionListRef Option(ContextRef context);

  // The SDK call's result, noted as Failed() does. When the progress handler
  // threw, the call was cancelled: that is noted, then the exception is
  // thrown on here.
  bool Failed(SdkError result);

 private:
  static SdkError Handle(ContextRef context, SdkAbi::Event* event, void* userValue);

  TProgressHandler handler_;
  TPGPEventSignatureDataArray* signatures_;
  std::exception_ptr thrown_;
};

}  // namespace Tarnwick
