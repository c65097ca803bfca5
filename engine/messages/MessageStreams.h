// The streams between RNP and the caller's data: an input RNP reads (an
// InputSource) and an output RNP writes into a sink. RNP only learns that a
// read or write failed; the reason is kept here and reported by Failure().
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
#include "engine/io/InputSource.h"
#include "engine/io/OutputSinks.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

using Io::ArmorKind;
using Io::ArmorSink;
using Io::BufferSink;
using Io::FileSink;
using Io::InputSpec;
using Io::OutputChain;
using Io::OutputSink;
using Io::OutputSpec;

// An input as RNP reads it: the source's bytes through an RNP callback input.
// After a read error or a cancel the operation fails by Failure(), whatever
// RNP made of the bytes it got; what RNP sees then is the one of the two
// after which it prints nothing on the standard error: an end of the input
// where it writes (encodes), a failed read of the data a detached signature
// covers.
class MessageInput : public Io::InputSource {
 public:
  enum class AtFailure { End, FailRead };
  explicit MessageInput(const InputSpec& spec, AtFailure atFailure = AtFailure::End)
      : InputSource(spec), atFailure_(atFailure) {}

  // The RNP input over this data, made on first use; it lives as long as this object.
  rnp_input_t Handle();

 private:
  static bool Read(void* context, void* buffer, std::size_t length, std::size_t* read);

  AtFailure atFailure_;
  Rnp::Input input_;
};

class MessageOutput {
 public:
  explicit MessageOutput(OutputSink& sink);
  MessageOutput(const MessageOutput&) = delete;
  MessageOutput& operator=(const MessageOutput&) = delete;

  rnp_output_t Handle() const noexcept { return output_.get(); }
  // Bytes written past RNP (the engine's own plaintext road); false once the
  // sink refused some, as for RNP's writes.
  bool Put(const std::uint8_t* data, std::size_t length);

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
