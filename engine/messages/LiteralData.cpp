#include "engine/messages/LiteralData.h"

#include <bzlib.h>
#include <zlib.h>

#include <botan/secmem.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine::Decryption {
namespace {

using OpenPgp::kTagCompressedData;
using OpenPgp::kTagLiteralData;

// The compression algorithms (RFC 4880, section 9.3) inflated here.
constexpr std::uint8_t kZip = 1;
constexpr std::uint8_t kZlib = 2;
constexpr std::uint8_t kBzip2 = 3;

// Compressed input read at a time.
constexpr std::size_t kInputSize = std::size_t{64} << 10;
// Body bytes passed to the output at a time, and the buffers of them: one
// being filled while the others are written.
constexpr std::size_t kWriteSize = std::size_t{1} << 20;
constexpr std::size_t kWriteBuffers = 3;
// The most of the plaintext read to find the literal header (a BZip2 block
// gives its first byte only once all of it is in); past it, RNP reads it.
constexpr std::size_t kMaxStart = std::size_t{4} << 20;

bool FormatTaken(std::uint8_t format) {
  return format == 'b' || format == 't' || format == 'u' || format == 'l' || format == '1';
}

// The body's buffers, written in order by a task on the pool while the
// calling thread fills the next (reading, decrypting, inflating); on a pool
// without threads each is written as it is handed over.
class OrderedWriter {
 public:
  OrderedWriter(const LiteralData::BodyWrite& write, std::shared_ptr<WorkerPool> pool)
      : write_(write), pool_(std::move(pool)) {}
  ~OrderedWriter() { Wait(); }
  OrderedWriter(const OrderedWriter&) = delete;
  OrderedWriter& operator=(const OrderedWriter&) = delete;

  // The next buffer to fill (kWriteSize bytes), once one is free; null once
  // a write failed.
  std::uint8_t* Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || filled_ - written_ < kWriteBuffers; });
    if (failed_) return nullptr;
    Buffer& buffer = buffers_[filled_ % kWriteBuffers];
    if (buffer.bytes.empty()) buffer.bytes.resize(kWriteSize);
    return buffer.bytes.data();
  }

  // The buffer Next gave holds length bytes, to be written after the ones before.
  void Filled(std::size_t length) {
    bool launch = false;
    {
      const std::lock_guard lock(mutex_);
      buffers_[filled_ % kWriteBuffers].length = length;
      ++filled_;
      launch = !running_;
      running_ = true;
    }
    if (launch) pool_->SubmitFirst([this] { WriteInOrder(); });
  }

  // Waits for the writes; true when every one was taken.
  bool Finish() {
    Wait();
    const std::lock_guard lock(mutex_);
    return !failed_;
  }

 private:
  struct Buffer {
    Botan::secure_vector<std::uint8_t> bytes;
    std::size_t length = 0;
  };

  void WriteInOrder() noexcept {
    for (;;) {
      Buffer* buffer = nullptr;
      {
        const std::lock_guard lock(mutex_);
        if (failed_ || written_ == filled_) {
          // Told under the lock: once running_ is false a waiter may destroy this object.
          running_ = false;
          changed_.notify_all();
          return;
        }
        buffer = &buffers_[written_ % kWriteBuffers];
      }
      bool taken = false;
      try {
        taken = write_(buffer->bytes.data(), buffer->length);
      } catch (...) {
        // A refusal, as for a false answer.
      }
      const std::lock_guard lock(mutex_);
      if (taken) {
        ++written_;
      } else {
        failed_ = true;
      }
      changed_.notify_all();
    }
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !running_; });
  }

  const LiteralData::BodyWrite& write_;
  const std::shared_ptr<WorkerPool> pool_;
  std::array<Buffer, kWriteBuffers> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;   // buffers handed over
  std::size_t written_ = 0;  // buffers the output took
  bool running_ = false;     // a writing task is submitted and not through
  bool failed_ = false;
};

}  // namespace

// The compressed packet's stream, inflated into the reader's buffer.
class LiteralData::Inflater {
 public:
  Inflater(PacketBody& body, std::uint8_t algorithm) : body_(body), algorithm_(algorithm), input_(kInputSize) {}
  ~Inflater() {
    if (!started_) return;
    if (algorithm_ == kBzip2) {
      BZ2_bzDecompressEnd(&bz_);
    } else {
      inflateEnd(&z_);
    }
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Start() {
    if (algorithm_ == kBzip2) {
      started_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK;
    } else {
      started_ = inflateInit2(&z_, algorithm_ == kZip ? -MAX_WBITS : MAX_WBITS) == Z_OK;
    }
    return started_;
  }

  // Up to length bytes of the stream; fewer at its end or once it failed.
  std::size_t Read(std::uint8_t* out, std::size_t length) {
    std::size_t produced = 0;
    while (produced < length && !ended_ && !failed_) {
      if (inputLength_ == 0) {
        inputAt_ = 0;
        inputLength_ = body_.Read(input_.data(), input_.size());
        // The data ended before the stream did.
        if (inputLength_ == 0) {
          failed_ = true;
          break;
        }
      }
      const std::size_t room = std::min<std::size_t>(length - produced, UINT_MAX);
      std::size_t used = 0;
      std::size_t made = 0;
      const bool ok = algorithm_ == kBzip2 ? Bunzip(out + produced, room, used, made)
                                           : Inflate(out + produced, room, used, made);
      inputAt_ += used;
      inputLength_ -= used;
      produced += made;
      if (!ok) failed_ = true;
    }
    return produced;
  }

  bool Failed() const noexcept { return failed_; }

 private:
  bool Inflate(std::uint8_t* out, std::size_t room, std::size_t& used, std::size_t& made) {
    z_.next_in = input_.data() + inputAt_;
    z_.avail_in = static_cast<uInt>(inputLength_);
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(room);
    const int result = inflate(&z_, Z_SYNC_FLUSH);
    used = inputLength_ - z_.avail_in;
    made = room - z_.avail_out;
    if (result == Z_STREAM_END) ended_ = true;
    return result == Z_OK || result == Z_STREAM_END;
  }

  bool Bunzip(std::uint8_t* out, std::size_t room, std::size_t& used, std::size_t& made) {
    bz_.next_in = reinterpret_cast<char*>(input_.data() + inputAt_);
    bz_.avail_in = static_cast<unsigned int>(inputLength_);
    bz_.next_out = reinterpret_cast<char*>(out);
    bz_.avail_out = static_cast<unsigned int>(room);
    const int result = BZ2_bzDecompress(&bz_);
    used = inputLength_ - bz_.avail_in;
    made = room - bz_.avail_out;
    if (result == BZ_STREAM_END) ended_ = true;
    return result == BZ_OK || result == BZ_STREAM_END;
  }

  PacketBody& body_;
  const std::uint8_t algorithm_;
  z_stream z_{};
  bz_stream bz_{};
  bool started_ = false;
  bool ended_ = false;
  bool failed_ = false;
  std::vector<std::uint8_t> input_;
  std::size_t inputAt_ = 0;
  std::size_t inputLength_ = 0;
};

LiteralData::LiteralData() = default;
LiteralData::~LiteralData() = default;

std::unique_ptr<LiteralData> LiteralData::Open(PlaintextRead read, std::vector<std::uint8_t>& start) {
  std::unique_ptr<LiteralData> self(new LiteralData());
  self->read_ = std::move(read);
  self->record_ = &start;
  LiteralData& data = *self;
  data.outer_ = std::make_unique<ByteSource>([&data](std::uint8_t* out, std::size_t length) -> std::size_t {
    if (data.readFailed_) return 0;
    // While the headers are looked for, the start is kept for RNP.
    if (data.recording_) {
      if (data.record_->size() >= kMaxStart) return 0;
      length = std::min(length, kMaxStart - data.record_->size());
    }
    // The byte source takes fewer bytes than asked for as the end.
    std::size_t got = 0;
    for (std::size_t piece = 1; got < length && piece > 0; got += piece) {
      if (!data.read_(out + got, length - got, &piece)) {
        data.readFailed_ = true;
        return 0;
      }
    }
    if (data.recording_) data.record_->insert(data.record_->end(), out, out + got);
    return got;
  });

  PacketHeader header;
  if (!ReadPacketHeader(*data.outer_, header)) return nullptr;
  if (header.tag == kTagLiteralData) {
    if (!data.ReadLiteralHeader(*data.outer_, header)) return nullptr;
  } else if (header.tag == kTagCompressedData) {
    // As RNP reads it: the stream's end, not a fixed length, ends the data.
    if (!header.partial) header.toEndOfInput = true;
    data.compressedBody_ = std::make_unique<PacketBody>(*data.outer_, header);
    std::uint8_t algorithm = 0;
    if (data.compressedBody_->Read(&algorithm, 1) != 1) return nullptr;
    if (algorithm != kZip && algorithm != kZlib && algorithm != kBzip2) return nullptr;
    data.inflater_ = std::make_unique<Inflater>(*data.compressedBody_, algorithm);
    if (!data.inflater_->Start()) return nullptr;
    data.inner_ = std::make_unique<ByteSource>(
        [&data](std::uint8_t* out, std::size_t length) { return data.inflater_->Read(out, length); });
    PacketHeader inner;
    if (!ReadPacketHeader(*data.inner_, inner) || inner.tag != kTagLiteralData) return nullptr;
    if (!data.ReadLiteralHeader(*data.inner_, inner)) return nullptr;
  } else {
    return nullptr;
  }
  if (data.readFailed_ || (data.inflater_ != nullptr && data.inflater_->Failed())) return nullptr;
  data.recording_ = false;
  data.record_ = nullptr;
  return self;
}

bool LiteralData::ReadLiteralHeader(ByteSource& source, const PacketHeader& header) {
  body_ = std::make_unique<PacketBody>(source, header);
  // The format, the file name and the time: RNP reports neither name nor
  // time to the call, so they are only read past.
  std::uint8_t octets[2] = {};
  if (body_->Read(octets, 2) != 2 || !FormatTaken(octets[0])) return false;
  std::uint8_t nameAndTime[255 + 4];
  const std::size_t length = std::size_t{octets[1]} + 4;
  return body_->Read(nameAndTime, length) == length;
}

LiteralData::Outcome LiteralData::WriteBody(const BodyWrite& write, std::shared_ptr<WorkerPool> pool) {
  OrderedWriter writer(write, pool != nullptr ? std::move(pool) : WorkerPool::Shared());
  for (;;) {
    std::uint8_t* const buffer = writer.Next();
    if (buffer == nullptr) return Outcome::OutputFailed;
    const std::size_t got = body_->Read(buffer, kWriteSize);
    if (got > 0) writer.Filled(got);
    if (got < kWriteSize) break;
  }
  if (!writer.Finish()) return Outcome::OutputFailed;
  if (readFailed_) return Outcome::SourceFailed;
  if ((inflater_ != nullptr && inflater_->Failed()) || body_->LengthUnreadable()) return Outcome::Malformed;
  return Outcome::Written;
}

}  // namespace TarnwickEngine::Decryption
