#include "engine/messages/Progress.h"

#include <algorithm>

#include "engine/abi/ErrorCodes.h"

namespace TarnwickEngine::Messages {

Progress::Progress(SdkAbi::ContextRef context, const std::optional<EventHandlerValue>& handler)
    : context_(context), handler_(handler) {
  if (handler_ && handler_->handler == nullptr) handler_.reset();
}

void Progress::Watch(Io::InputSource& input) {
  if (!handler_) return;
  const std::optional<std::uint64_t> size = input.KnownSize();
  if (size) {
    total_ += *size;
  } else {
    totalKnown_ = false;
  }
  input.Observe(this);
}

SdkAbi::SdkError Progress::Start() { return Tell(0); }

SdkAbi::SdkError Progress::Finish() {
  // What was read is the whole input now, whatever the size said before.
  total_ = std::max(done_, totalKnown_ ? total_ : 0);
  totalKnown_ = true;
  return Tell(total_);
}

SdkAbi::SdkError Progress::Advanced(std::uint64_t bytes) {
  done_ += bytes;
  if (done_ - told_ < kProgressStep && std::chrono::steady_clock::now() - toldAt_ < kProgressInterval) return 0;
  return Tell(done_);
}

SdkAbi::SdkError Progress::Tell(std::uint64_t done) {
  if (!handler_) return kPGPError_NoError;
  SdkAbi::Event event{};
  event.type = SdkAbi::kProgressEvent;
  event.data.progressData.done = done;
  // A file that grew while it was read is as large as what was read.
  event.data.progressData.total = totalKnown_ ? std::max(total_, done) : 0;
  told_ = done;
  const SdkAbi::SdkError answer = handler_->handler(context_, &event, handler_->userValue);
  toldAt_ = std::chrono::steady_clock::now();
  return answer == kPGPError_NoError ? kPGPError_NoError : kPGPError_UserAbort;
}

}  // namespace TarnwickEngine::Messages
