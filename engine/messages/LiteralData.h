// The plaintext inside bulk-decrypted data when the engine writes it out
// itself: one literal data packet (RFC 4880, section 5.9), bare or as the first
// packet inside one compressed packet (section 5.6) of ZIP (raw deflate), ZLIB
// or BZip2, inflated with zlib or libbz2. Its headers are read from the
// plaintext's start; anything else (signatures, markers, other nesting, other
// algorithms, a header RNP would refuse) is left to RNP, which is given the
// same start again.
//
// The data is read as RNP reads it, so that both give the same bytes and fail
// alike: the literal body ends at its length or where the data ends, whichever
// is first, and what follows it is not read; compressed data ends where its
// stream ends (not at the packet's length), and fails when its stream is
// damaged or the data ends before the stream does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/WorkerPool.h"
#include "engine/messages/PacketStream.h"

namespace TarnwickEngine::Decryption {

class LiteralData {
 public:
  // Reads on through the plaintext: up to length bytes into out, *read of
  // them, 0 at its end; false once it failed.
  using PlaintextRead = std::function<bool(std::uint8_t* out, std::size_t length, std::size_t* read)>;
  // Takes the next bytes of the literal body; false once it refused them.
  using BodyWrite = std::function<bool(const std::uint8_t* data, std::size_t length)>;

  enum class Outcome {
    Written,       // the whole body, as far as the data holds it
    Malformed,     // the compressed stream is damaged or cut, or a chunk length unreadable
    SourceFailed,  // a read of the plaintext failed
    OutputFailed,  // the output refused the bytes
  };

  // Null when the plaintext is not of that form (or a read failed); start
  // then holds every byte read from it, in order, for whoever reads it next.
  static std::unique_ptr<LiteralData> Open(PlaintextRead read, std::vector<std::uint8_t>& start);
  ~LiteralData();
  LiteralData(const LiteralData&) = delete;
  LiteralData& operator=(const LiteralData&) = delete;

  // Writes the literal body, in order, through write: called on the pool
  // (null: the process's), one call at a time, while the calling thread
  // reads and inflates the bytes after them.
  Outcome WriteBody(const BodyWrite& write, std::shared_ptr<WorkerPool> pool = nullptr);

  class Inflater;

 private:
  LiteralData();
  // The literal packet's header after its packet header, from source; false
  // when it is not one that RNP takes.
  bool ReadLiteralHeader(ByteSource& source, const PacketHeader& header);

  PlaintextRead read_;
  bool recording_ = true;
  bool readFailed_ = false;
  std::vector<std::uint8_t>* record_ = nullptr;
  std::unique_ptr<ByteSource> outer_;
  // Compressed data: its body, the inflater over it and its output's reader.
  std::unique_ptr<PacketBody> compressedBody_;
  std::unique_ptr<Inflater> inflater_;
  std::unique_ptr<ByteSource> inner_;
  std::unique_ptr<PacketBody> body_;
};

}  // namespace TarnwickEngine::Decryption
