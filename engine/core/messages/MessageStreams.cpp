/*
 * Carries bytes between RNP's callbacks and the caller's buffer, file or sink. Reads by RNP and by
 * direct readers meet in ReadBytes, which gives kept file bytes first and then reads on from the
 * descriptor, so Peek and Rewind work on a source that cannot seek. Output goes from RNP through
 * Write into the sink. Both callbacks return only true or false, so the error code stays in
 * failure_ for the owner to ask for afterwards.
 */
#include "engine/core/messages/MessageStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/ErrorCodes.h"

namespace TarnwickEngine::Messages {

MessageInput::MessageInput(const InputSpec& spec) {
  if (const auto* buffer = std::get_if<CallerBuffer>(&spec)) {
    data_ = static_cast<const std::uint8_t*>(buffer->data);
    size_ = buffer->length;
    return;
  }
  const std::string& path = std::get<std::string>(spec);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd_ >= 0, kPGPError_FileOpenFailed);
  struct stat status {};
  Check(::fstat(fd_, &status) == 0 && !S_ISDIR(status.st_mode), kPGPError_FileOpenFailed);
}

MessageInput::~MessageInput() {
  // RNP's input holds this object as its callback context, so it goes before the descriptor that
  // context reads.
  input_.reset();
  if (fd_ >= 0) ::close(fd_);
}

std::span<const std::uint8_t> MessageInput::Peek(std::size_t length) {
  Check(position_ == 0, kPGPError_InternalError);
  if (fd_ < 0) return {data_, std::min(length, size_)};
  if (kept_.size() < length) {
    // Only the missing bytes are read: Peek(64) after Peek(16) asks the file for 48 more, and a
    // shorter file leaves kept_ at what came.
    const std::size_t had = kept_.size();
    kept_.resize(length);
    const std::size_t got = ReadFile(kept_.data() + had, length - had);
    kept_.resize(had + got);
    Check(failure_ == 0, failure_);
  }
  return {kept_.data(), std::min(length, kept_.size())};
}

void MessageInput::Rewind() {
  Check(fd_ < 0 || keeping_, kPGPError_InternalError);
  position_ = 0;
  replay_ = 0;
}

void MessageInput::StopKeeping() noexcept {
  keeping_ = false;
  // Kept bytes not yet read again stay, and ReadBytes calls this once more when the last of them
  // is given.
  if (replay_ == kept_.size()) {
    kept_.clear();
    kept_.shrink_to_fit();
    replay_ = 0;
  }
}

std::size_t MessageInput::ReadFile(std::uint8_t* buffer, std::size_t length) {
  std::size_t total = 0;
  while (total < length) {
    const ssize_t got = ::read(fd_, buffer + total, length - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure_ = kPGPError_FileOpenFailed;
      break;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

std::size_t MessageInput::ReadBytes(std::uint8_t* out, std::size_t length) {
  std::size_t given = 0;
  if (fd_ < 0) {
    given = std::min(length, size_ - position_);
    if (given > 0) std::memcpy(out, data_ + position_, given);
  } else {
    if (replay_ < kept_.size()) {
      given = std::min(length, kept_.size() - replay_);
      std::memcpy(out, kept_.data() + replay_, given);
      replay_ += given;
    }
    // With 10 kept bytes left and 30 asked, 20 come from the file; while keeping, replay_ moves
    // past them so they are not given twice.
    if (given < length && replay_ == kept_.size()) {
      const std::size_t got = ReadFile(out + given, length - given);
      if (keeping_) {
        kept_.insert(kept_.end(), out + given, out + given + got);
        replay_ = kept_.size();
      }
      given += got;
    }
    if (!keeping_ && !kept_.empty() && replay_ == kept_.size()) StopKeeping();
  }
  position_ += given;
  return given;
}

bool MessageInput::Read(void* context, void* buffer, std::size_t length, std::size_t* read) {
  auto& self = *static_cast<MessageInput*>(context);
  *read = self.ReadBytes(static_cast<std::uint8_t*>(buffer), length);
  return self.failure_ == 0;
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
  auto& self = *static_cast<MessageOutput*>(context);
  // After one refusal nothing more reaches the sink, so it gets no data with a gap and the first
  // error code stays.
  if (self.failure_ != 0) return false;
  try {
    self.sink_.Write(static_cast<const std::uint8_t*>(data), length);
    return true;
  } catch (...) {
    self.failure_ = CodeOfCurrentException();
    return false;
  }
}

void MessageOutput::Finish() {
  if (output_ == nullptr) return;
  // RNP may still call Write here, so Failure() is final only after this.
  rnp_output_finish(output_.get());
  output_.reset();
}

}  // namespace TarnwickEngine::Messages
