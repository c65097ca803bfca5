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
  input_.reset();
  if (fd_ >= 0) ::close(fd_);
}

std::span<const std::uint8_t> MessageInput::Peek(std::size_t length) {
  Check(position_ == 0, kPGPError_InternalError);
  if (fd_ < 0) return {data_, std::min(length, size_)};
  if (peeked_.size() < length) {
    const std::size_t had = peeked_.size();
    peeked_.resize(length);
    const std::size_t got = ReadFile(peeked_.data() + had, length - had);
    peeked_.resize(had + got);
    Check(failure_ == 0, failure_);
  }
  return {peeked_.data(), std::min(length, peeked_.size())};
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
    if (position_ < peeked_.size()) {
      given = std::min(length, peeked_.size() - position_);
      std::memcpy(out, peeked_.data() + position_, given);
    }
    if (given < length) given += ReadFile(out + given, length - given);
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
  rnp_output_finish(output_.get());
  output_.reset();
}

}  // namespace TarnwickEngine::Messages
