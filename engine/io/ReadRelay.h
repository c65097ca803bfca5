// An input read on one thread while its observer must be told on another
// (the one that called the operation: a progress handler runs there). While
// the relay lives it stands in for the input's observer: the reading thread's
// counts pile up, and the owning thread passes them on when it calls Deliver,
// in pieces no larger than the input's own. A non-zero answer goes back to the
// reading thread at its next read, and to the input itself at Finish.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/abi/SdkAbi.h"
#include "engine/io/InputSource.h"

namespace TarnwickEngine::Io {

class ReadRelay final : public ReadObserver {
 public:
  // On the owning thread, before the reading thread starts; an input
  // without an observer is left alone.
  explicit ReadRelay(InputSource& input) noexcept;
  // Gives the input its observer back, telling it nothing more (a call that
  // did not Finish has failed). The reading thread must be done.
  ~ReadRelay();
  ReadRelay(const ReadRelay&) = delete;
  ReadRelay& operator=(const ReadRelay&) = delete;

  // Whether the input had an observer to stand in for.
  bool Relaying() const noexcept { return observer_ != nullptr; }

  // The reading thread: counts, and answers what the observer answered.
  SdkAbi::SdkError Advanced(std::uint64_t bytes) override;

  // The owning thread: tells the observer what was read since the last call;
  // its first non-zero answer (that one, and every later call).
  SdkAbi::SdkError Deliver();

  // The owning thread, once the reading thread is done with the input: tells
  // the rest, gives the input its observer back and, if the observer answered
  // non-zero, stops the input with that answer; the answer.
  SdkAbi::SdkError Finish();

 private:
  InputSource& input_;
  ReadObserver* const observer_;
  std::atomic<std::uint64_t> counted_{0};
  std::atomic<SdkAbi::SdkError> answer_{0};
  bool finished_ = false;
};

}  // namespace TarnwickEngine::Io
