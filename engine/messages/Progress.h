// Progress events of an encode or decode (SdkAbi::kProgressEvent), told to
// the caller's event handler on the calling thread as the input is read:
// one before anything is read (done 0), one at least every
// kProgressStep bytes and every kProgressInterval while reading, and one
// once the operation is through (done == total). A handler that answers
// non-zero cancels the operation: kPGPError_UserAbort, and nothing written.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/abi/SdkAbi.h"
#include "engine/core/Option.h"
#include "engine/io/InputSource.h"

namespace TarnwickEngine::Messages {

inline constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;
inline constexpr std::chrono::milliseconds kProgressInterval{100};

class Progress final : public Io::ReadObserver {
 public:
  // Without a handler nothing is watched or told.
  Progress(SdkAbi::ContextRef context, const std::optional<EventHandlerValue>& handler);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // True with a handler: only then are reads told.
  bool Watching() const { return handler_.has_value(); }

  // Counts the input's reads; its size adds to the total when known, and
  // one input of unknown size leaves the total unknown (0).
  void Watch(Io::InputSource& input);

  // kPGPError_UserAbort when the handler cancelled, else 0.
  SdkAbi::SdkError Start();
  SdkAbi::SdkError Finish();

  SdkAbi::SdkError Advanced(std::uint64_t bytes) override;

 private:
  SdkAbi::SdkError Tell(std::uint64_t done);

  SdkAbi::ContextRef context_;
  std::optional<EventHandlerValue> handler_;
  std::uint64_t total_ = 0;
  bool totalKnown_ = true;
  std::uint64_t done_ = 0;
  std::uint64_t told_ = 0;
  std::chrono::steady_clock::time_point toldAt_;
};

}  // namespace TarnwickEngine::Messages
