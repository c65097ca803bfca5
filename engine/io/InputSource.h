// The bytes an operation reads: the caller's buffer in place, or a file read
// as it is asked for, never whole. A read error is kept and reported by
// Failure(), since the reader (RNP, or the bulk road) only learns that a read
// came up short.
#pragma once

#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "engine/abi/SdkAbi.h"
#include "engine/core/Option.h"
#include "platform/ReadableFile.h"

namespace TarnwickEngine::Io {

// What an input option names: the caller's bytes or a file's path.
using InputSpec = std::variant<CallerBuffer, std::string>;

// Told how far an input has come, once per read call that took it further
// (re-reads of kept bytes do not count again). A non-zero answer stops the
// input: that read and every later one give nothing, and Failure() is the answer.
class ReadObserver {
 public:
  virtual SdkAbi::SdkError Advanced(std::uint64_t bytes) = 0;

 protected:
  ~ReadObserver() = default;
};

class InputSource {
 public:
  // Opens the file at once: kPGPError_FileOpenFailed when it cannot be opened
  // for reading or is a directory. A file is opened once and read once, so
  // a FIFO or a pipe serves as well as a regular file.
  explicit InputSource(const InputSpec& spec);
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // Up to length bytes from the start, without using them up: the reader
  // still gets them first. A file's bytes are read once and kept in wiped memory.
  std::span<const std::uint8_t> Peek(std::size_t length);

  // From here on every byte read is kept (in wiped memory) until
  // StopKeeping, so that Rewind can give the input again from its start.
  void KeepForRewind() noexcept { keeping_ = true; }
  // The next read starts at the beginning again; only while keeping.
  void Rewind();
  // Kept bytes go once they have been read again.
  void StopKeeping() noexcept;

  // Reads on from where the last read ended: fewer bytes than asked only at
  // the end of the data or after a read error.
  std::size_t ReadBytes(std::uint8_t* out, std::size_t length);

  // kPGPError_FileOpenFailed after a read error, an observer's answer after
  // it stopped the input, else 0.
  SdkAbi::SdkError Failure() const noexcept { return failure_; }

  // The observer (null for none) must outlive the reads; reads are cut into
  // pieces of at most kObservedPiece while one watches.
  static constexpr std::size_t kObservedPiece = std::size_t{64} << 10;
  void Observe(ReadObserver* observer) noexcept { observer_ = observer; }
  ReadObserver* Observer() const noexcept { return observer_; }
  // Stops the input as an observer's non-zero answer does (one that reached
  // its owner after the reads it answered; io/ReadRelay.h).
  void Stop(SdkAbi::SdkError answer) noexcept {
    if (failure_ == 0) failure_ = answer;
  }

  // The number of bytes to read when known before reading (a buffer, a
  // regular file), else none (a pipe, a FIFO).
  std::optional<std::uint64_t> KnownSize() const noexcept { return knownSize_; }

 private:
  std::size_t ReadFile(std::uint8_t* buffer, std::size_t length);
  std::size_t ReadSome(std::uint8_t* out, std::size_t length);

  const std::uint8_t* data_ = nullptr;  // the caller's bytes (buffer input)
  std::size_t size_ = 0;
  std::optional<Platform::ReadableFile> file_;  // file input
  Botan::secure_vector<std::uint8_t> kept_;     // the file's first bytes, read again before the rest
  std::size_t replay_ = 0;                      // next kept byte to give
  bool keeping_ = false;
  std::size_t position_ = 0;  // bytes given out
  std::size_t reached_ = 0;   // the furthest position_ an observer was told of
  std::optional<std::uint64_t> knownSize_;
  ReadObserver* observer_ = nullptr;
  SdkAbi::SdkError failure_ = 0;
};

// A whole file in wiped memory (it may hold a secret key);
// kPGPError_FileOpenFailed when it cannot be read.
Botan::secure_vector<std::uint8_t> ReadWholeFile(const std::string& path);

}  // namespace TarnwickEngine::Io
