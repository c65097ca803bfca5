/*
 * Moves read counts from the reading thread to the owning thread and the observer's answer back,
 * through two atomics. Relaxed order is enough, as each carries just its own value and no other
 * data depends on it.
 */
#include "engine/io/ReadRelay.h"

#include <algorithm>

namespace TarnwickEngine::Io {

ReadRelay::ReadRelay(InputSource& input) noexcept : input_(input), observer_(input.Observer()) {
  if (observer_ != nullptr) input_.Observe(this);
}

ReadRelay::~ReadRelay() {
  if (!finished_ && observer_ != nullptr) input_.Observe(observer_);
}

SdkAbi::SdkError ReadRelay::Advanced(std::uint64_t bytes) {
  counted_.fetch_add(bytes, std::memory_order_relaxed);
  return answer_.load(std::memory_order_relaxed);
}

SdkAbi::SdkError ReadRelay::Deliver() {
  if (const SdkAbi::SdkError answer = answer_.load(std::memory_order_relaxed)) return answer;
  if (observer_ == nullptr) return 0;
  // Taking and zeroing in one step loses no count added meanwhile. A total of 150000 is told as
  // 65536, 65536 and 18928.
  std::uint64_t bytes = counted_.exchange(0, std::memory_order_relaxed);
  while (bytes > 0) {
    const std::uint64_t piece = std::min<std::uint64_t>(bytes, InputSource::kObservedPiece);
    bytes -= piece;
    if (const SdkAbi::SdkError answer = observer_->Advanced(piece)) {
      answer_.store(answer, std::memory_order_relaxed);
      return answer;
    }
  }
  return 0;
}

SdkAbi::SdkError ReadRelay::Finish() {
  if (finished_) return answer_.load(std::memory_order_relaxed);
  // Set first, so the destructor leaves the observer alone and a repeated call just returns the
  // stored answer.
  finished_ = true;
  const SdkAbi::SdkError answer = Deliver();
  if (observer_ != nullptr) input_.Observe(observer_);
  if (answer != 0) input_.Stop(answer);
  return answer;
}

}  // namespace TarnwickEngine::Io
