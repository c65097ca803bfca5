// The streams between RNP and the caller's data: an input RNP reads (the
// caller's buffer in place, or a file read as RNP asks for it, never whole)
// and an output RNP writes into a sink. RNP only learns that a read or write
// failed; the reason is kept here and reported by Failure().
#pragma once

#include <rnp/rnp.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include <botan/secmem.h>

#include "engine/abi/SdkAbi.h"
#include "engine/core/Option.h"
#include "engine/core/keys/RnpSupport.h"
#include "engine/core/messages/OutputSinks.h"

namespace TarnwickEngine::Messages {

// What an input option names: the caller's bytes or a file's path.
using InputSpec = std::variant<CallerBuffer, std::string>;

class MessageInput {
 public:
  // Opens the file at once: kPGPError_FileOpenFailed when it cannot be opened
  // for reading or is a directory. A file is opened once and read once, so
  // a FIFO or a pipe serves as well as a regular file.
  explicit MessageInput(const InputSpec& spec);
  ~MessageInput();
  MessageInput(const MessageInput&) = delete;
  MessageInput& operator=(const MessageInput&) = delete;

  // Up to length bytes from the start, without using them up: RNP still
  // reads them first. A file's bytes are read once and kept in wiped memory.
  std::span<const std::uint8_t> Peek(std::size_t length);

  // From here on every byte read is kept (in wiped memory) until
  // StopKeeping, so that Rewind can give the input again from its start.
  void KeepForRewind() noexcept { keeping_ = true; }
  // The next read starts at the beginning again; only while keeping.
  void Rewind();
  // Kept bytes go once they have been read again.
  void StopKeeping() noexcept;

  // Reads on from where the last read ended, for a reader other than RNP:
  // fewer bytes than asked only at the end of the data or after a read error.
  std::size_t ReadBytes(std::uint8_t* out, std::size_t length);

  // The RNP input over this data, made on first use; it lives as long as this object.
  rnp_input_t Handle();

  // kPGPError_FileOpenFailed after a read error, else 0.
  SdkAbi::SdkError Failure() const noexcept { return failure_; }

 private:
  static bool Read(void* context, void* buffer, std::size_t length, std::size_t* read);
  std::size_t ReadFile(std::uint8_t* buffer, std::size_t length);

  const std::uint8_t* data_ = nullptr;  // the caller's bytes (buffer input)
  std::size_t size_ = 0;
  int fd_ = -1;  // file input
  Botan::secure_vector<std::uint8_t> kept_;  // the file's first bytes, read again before the rest
  std::size_t replay_ = 0;                   // next kept byte to give
  bool keeping_ = false;
  std::size_t position_ = 0;  // bytes given out
  SdkAbi::SdkError failure_ = 0;
  Rnp::Input input_;
};

class MessageOutput {
 public:
  explicit MessageOutput(OutputSink& sink);
  MessageOutput(const MessageOutput&) = delete;
  MessageOutput& operator=(const MessageOutput&) = delete;

  rnp_output_t Handle() const noexcept { return output_.get(); }

  // Passes on whatever RNP still holds and closes the RNP output; call it
  // once the operation using it is gone.
  void Finish();

  // The error of the first write the sink refused, else 0.
  SdkAbi::SdkError Failure() const noexcept { return failure_; }

 private:
  static bool Write(void* context, const void* data, std::size_t length);

  OutputSink& sink_;
  SdkAbi::SdkError failure_ = 0;
  Rnp::Output output_;
};

}  // namespace TarnwickEngine::Messages
