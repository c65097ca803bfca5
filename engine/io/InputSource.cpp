/*
 * Reads a caller's buffer or a file through one interface that can look ahead and start over. File
 * bytes are kept in kept_ while keeping_ holds, and replay_ marks how far they have been given out
 * again. Peek works only at position zero, and Rewind on a file only before StopKeeping. A failure
 * during reading is stored in failure_ and ends later reads.
 */
#include "engine/io/InputSource.h"

#include <algorithm>
#include <cstring>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"

namespace TarnwickEngine::Io {

InputSource::InputSource(const InputSpec& spec) {
  if (const auto* buffer = std::get_if<CallerBuffer>(&spec)) {
    data_ = static_cast<const std::uint8_t*>(buffer->data);
    size_ = buffer->length;
    knownSize_ = size_;
    return;
  }
  file_.emplace(std::get<std::string>(spec));
  Check(file_->IsOpen(), kPGPError_FileOpenFailed);
  knownSize_ = file_->RegularSize();
}

std::span<const std::uint8_t> InputSource::Peek(std::size_t length) {
  Check(position_ == 0, kPGPError_InternalError);
  if (!file_) return {data_, std::min(length, size_)};
  if (kept_.size() < length) {
    const std::size_t had = kept_.size();
    // With 4 bytes kept, Peek(16) asks the file for 12; if only 5 come, kept_ shrinks to 9 and the
    // span is shorter than asked.
    kept_.resize(length);
    const std::size_t got = ReadFile(kept_.data() + had, length - had);
    kept_.resize(had + got);
    Check(failure_ == 0, failure_);
  }
  return {kept_.data(), std::min(length, kept_.size())};
}

void InputSource::Rewind() {
  Check(!file_ || keeping_, kPGPError_InternalError);
  position_ = 0;
  replay_ = 0;
}

void InputSource::StopKeeping() noexcept {
  keeping_ = false;
  // Bytes not yet replayed must stay; ReadSome calls this again once they are used up.
  if (replay_ == kept_.size()) {
    kept_.clear();
    kept_.shrink_to_fit();
    replay_ = 0;
  }
}

std::size_t InputSource::ReadFile(std::uint8_t* buffer, std::size_t length) {
  const std::size_t got = file_->Read(buffer, length);
  if (file_->Failed()) failure_ = kPGPError_FileOpenFailed;
  return got;
}

std::size_t InputSource::ReadBytes(std::uint8_t* out, std::size_t length) {
  if (failure_ != 0) return 0;
  if (observer_ == nullptr) return ReadSome(out, length);
  std::size_t given = 0;
  while (given < length) {
    const std::size_t piece = std::min(length - given, kObservedPiece);
    const std::size_t got = ReadSome(out + given, piece);
    given += got;
    // reached_ is the furthest point reported, so a second pass is not counted twice: after a
    // rewind from 100, reading to 60 reports nothing and reading on to 150 reports 50.
    if (position_ > reached_) {
      const SdkAbi::SdkError answer = observer_->Advanced(position_ - reached_);
      reached_ = position_;
      if (answer != 0) {
        failure_ = answer;
        return 0;
      }
    }
    if (got < piece) break;
  }
  return given;
}

std::size_t InputSource::ReadSome(std::uint8_t* out, std::size_t length) {
  std::size_t given = 0;
  if (!file_) {
    given = std::min(length, size_ - position_);
    if (given > 0) std::memcpy(out, data_ + position_, given);
  } else {
    if (replay_ < kept_.size()) {
      given = std::min(length, kept_.size() - replay_);
      std::memcpy(out, kept_.data() + replay_, given);
      replay_ += given;
    }
    // The file is read only after the kept bytes run out, which keeps the order intact.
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

Botan::secure_vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  Platform::ReadableFile file(path);
  Check(file.IsOpen(), kPGPError_FileOpenFailed);
  Botan::secure_vector<std::uint8_t> bytes;
  constexpr std::size_t kPiece = 64 * 1024;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kPiece);
    const std::size_t got = file.Read(bytes.data() + had, kPiece);
    bytes.resize(had + got);
    Check(!file.Failed(), kPGPError_FileOpenFailed);
    // A short read marks the end, so a file of exactly 128 KiB takes a third read that returns
    // nothing.
    if (got < kPiece) return bytes;
  }
}

}  // namespace TarnwickEngine::Io
