/*
 * Static callbacks pass RNP's reads and writes to the object given as context and reduce any
 * failure to a plain false. RNP keeps that raw pointer, so the object must stay at its address
 * while its RNP handle is in use.
 */
#include "engine/messages/MessageStreams.h"

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/core/EntryGuard.h"

namespace TarnwickEngine::Messages {

bool MessageInput::Read(void* context, void* buffer, std::size_t length, std::size_t* read) {
  auto& self = *static_cast<MessageInput*>(context);
  *read = self.ReadBytes(static_cast<std::uint8_t*>(buffer), length);
  // With AtFailure::End a failed source still reports success here, so only Failure() reveals that
  // the data was cut short.
  return self.Failure() == 0 || self.atFailure_ == AtFailure::End;
}

rnp_input_t MessageInput::Handle() {
  if (input_ == nullptr) {
    rnp_input_t raw = nullptr;
    Rnp::Require(rnp_input_from_callback(&raw, &MessageInput::Read, nullptr, this), kPGPError_OutOfMemory);
    input_.reset(raw);
  }
  return input_.get();
}

MessageOutput::MessageOutput(OutputSink& sink) : sink_(sink) {
  rnp_output_t raw = nullptr;
  Rnp::Require(rnp_output_to_callback(&raw, &MessageOutput::Write, nullptr, this), kPGPError_OutOfMemory);
  output_.reset(raw);
}

bool MessageOutput::Write(void* context, const void* data, std::size_t length) {
  return static_cast<MessageOutput*>(context)->Put(static_cast<const std::uint8_t*>(data), length);
}

bool MessageOutput::Put(const std::uint8_t* data, std::size_t length) {
  // After one refusal nothing more reaches the sink, so the first error code is kept.
  if (failure_ != 0) return false;
  try {
    sink_.Write(data, length);
    return true;
  } catch (...) {
    failure_ = CodeOfCurrentException();
    return false;
  }
}

void MessageOutput::Finish() {
  if (output_ == nullptr) return;
  // Finishing can still call Write, so the sink must be alive here, and Failure() is final only
  // afterwards.
  rnp_output_finish(output_.get());
  output_.reset();
}

}  // namespace TarnwickEngine::Messages
