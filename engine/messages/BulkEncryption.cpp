#include "engine/messages/BulkEncryption.h"

#include <botan/block_cipher.h>
#include <botan/hash.h>
#include <botan/system_rng.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/EngineError.h"
#include "engine/core/EntryGuard.h"
#include "engine/io/ReadRelay.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/SymmetricAlgorithms.h"

namespace TarnwickEngine {
namespace {
DiagnosticCount bulkEncryptions;
std::atomic<bool> bulkEncryptionEnabled{true};
}  // namespace

std::size_t BulkEncryptionCount() noexcept { return bulkEncryptions.Value(); }
void EnableBulkEncryption(bool enabled) noexcept { bulkEncryptionEnabled.store(enabled, std::memory_order_relaxed); }

namespace Messages {
namespace {

using OpenPgp::kTagIntegrityProtectedData;
using OpenPgp::kTagLiteralData;

constexpr std::uint8_t kDataPacketVersion = 1;
constexpr std::uint8_t kBinaryFormat = 'b';
// The modification detection code packet's header: tag 19, length 20.
constexpr std::uint8_t kDetectionHeader[] = {0xD3, 0x14};

// Partial body lengths of 2^13 octets, as RNP and GnuPG stream them.
constexpr std::size_t kPartLength = std::size_t{1} << 13;
constexpr std::uint8_t kPartialLengthOctet = 0xE0 | 13;

// Three chunks of each kind circulate.
constexpr std::size_t kBuffersPerStage = 3;

using Buffer = Botan::secure_vector<std::uint8_t>;

struct Chunk {
  Buffer bytes;
  std::size_t length = 0;
  bool last = false;
};
using ChunkPtr = std::unique_ptr<Chunk>;

// Chunks handed from one stage to the next. Cancel wakes every waiter and
// makes every later call fail, so no stage waits on one that gave up.
class Channel {
 public:
  bool Push(ChunkPtr chunk) {
    {
      const std::lock_guard lock(mutex_);
      if (cancelled_) return false;
      chunks_.push_back(std::move(chunk));
    }
    ready_.notify_one();
    return true;
  }
  ChunkPtr Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return cancelled_ || !chunks_.empty(); });
    return TakeFront();
  }
  // Pop, calling tick (without the lock) every interval while it waits.
  template <class Tick>
  ChunkPtr Pop(std::chrono::milliseconds interval, Tick&& tick) {
    std::unique_lock lock(mutex_);
    while (!ready_.wait_for(lock, interval, [&] { return cancelled_ || !chunks_.empty(); })) {
      lock.unlock();
      tick();
      lock.lock();
    }
    return TakeFront();
  }
  void Cancel() {
    {
      const std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    ready_.notify_all();
  }

 private:
  ChunkPtr TakeFront() {
    if (cancelled_) return nullptr;
    ChunkPtr chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ChunkPtr> chunks_;
  bool cancelled_ = false;
};

// A packet body in partial lengths: a part goes out once the bytes after it
// are known to exist, so the last part always has a definite length (the
// whole body, when it fits in one part). Out takes Append(data, length).
template <class Out>
class PartialBody {
 public:
  PartialBody(Out& out, std::uint8_t tag) : out_(out), pending_(kPartLength) {
    const std::uint8_t octet = 0xC0 | tag;
    out_.Append(&octet, 1);
  }

  void Append(const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
      if (pendingLength_ == kPartLength) {
        Part(pending_.data());
        pendingLength_ = 0;
      }
      if (pendingLength_ == 0 && length > kPartLength) {
        Part(data);
        data += kPartLength;
        length -= kPartLength;
        continue;
      }
      const std::size_t taken = std::min(kPartLength - pendingLength_, length);
      std::memcpy(pending_.data() + pendingLength_, data, taken);
      pendingLength_ += taken;
      data += taken;
      length -= taken;
    }
  }

  void Finish() {
    // At most one part long, so one or two octets of length.
    std::uint8_t header[2];
    std::size_t size = 1;
    if (pendingLength_ < 192) {
      header[0] = static_cast<std::uint8_t>(pendingLength_);
    } else {
      const std::size_t rest = pendingLength_ - 192;
      header[0] = static_cast<std::uint8_t>((rest >> 8) + 192);
      header[1] = static_cast<std::uint8_t>(rest);
      size = 2;
    }
    out_.Append(header, size);
    out_.Append(pending_.data(), pendingLength_);
  }

 private:
  void Part(const std::uint8_t* data) {
    out_.Append(&kPartialLengthOctet, 1);
    out_.Append(data, kPartLength);
  }

  Out& out_;
  Buffer pending_;
  std::size_t pendingLength_ = 0;
};

// OpenPGP's CFB for this packet: a zero IV and no resynchronisation, so each
// block's keystream is the encryption of the ciphertext block before it.
// The feedback is kept in words, so that the XOR is word wide.
class CfbEncryption {
 public:
  explicit CfbEncryption(std::unique_ptr<Botan::BlockCipher> cipher)
      : cipher_(std::move(cipher)), words_(cipher_->block_size() / 8) {}

  // Every call but the last covers whole blocks.
  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    if (words_ == 1) {
      Run<1>(in, out, length);
    } else {
      Run<2>(in, out, length);
    }
  }

 private:
  template <std::size_t Words>
  void Run(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    constexpr std::size_t kBlock = 8 * Words;
    std::uint64_t block[Words];
    std::memcpy(block, feedback_, kBlock);
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    std::size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
      cipher_->encrypt_n(bytes, bytes, 1);
      for (std::size_t word = 0; word < Words; ++word) {
        std::uint64_t plain;
        std::memcpy(&plain, in + at + 8 * word, 8);
        block[word] ^= plain;
      }
      std::memcpy(out + at, block, kBlock);
    }
    if (at < length) {
      cipher_->encrypt_n(bytes, bytes, 1);
      for (std::size_t i = 0; at + i < length; ++i) out[at + i] = static_cast<std::uint8_t>(in[at + i] ^ bytes[i]);
    }
    std::memcpy(feedback_, block, kBlock);
  }

  std::unique_ptr<Botan::BlockCipher> cipher_;
  const std::size_t words_;
  std::uint64_t feedback_[2] = {0, 0};
};

// Everything of one encode, and the three stages that share it.
class Pipeline {
 public:
  Pipeline(Io::InputSource& input, Io::OutputSink& sink, std::unique_ptr<Botan::BlockCipher> cipher,
           Buffer prefix, OpenPgp::Bytes packets)
      : input_(input),
        relay_(input),
        sink_(sink),
        cfb_(std::move(cipher)),
        hash_(Botan::HashFunction::create_or_throw("SHA-1")),
        prefix_(std::move(prefix)),
        packets_(std::move(packets)) {
    for (std::size_t i = 0; i < kBuffersPerStage; ++i) {
      plainFree_.Push(std::make_unique<Chunk>());
      cipherFree_.Push(std::make_unique<Chunk>());
    }
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Hashed plaintext, from the literal packet's framing.
  void Append(const std::uint8_t* data, std::size_t length) {
    hash_->update(data, length);
    PutPlain(data, length);
  }

  SdkAbi::SdkError Run() {
    Guard(otherFailure_, [&] {
      Produce(true);
      Tell();
    });
    if (Failed()) {
      // Nothing more to do.
    } else if (produced_) {
      // All of it is in one chunk: threads would cost more than they save.
      Guard(otherFailure_, [&] { Encrypt(); });
      Guard(outputFailure_, [&] { Write(); });
    } else {
      RunStages();
    }
    // The reader is done: the rest of the count, and the observer back.
    if (!Failed()) Guard(otherFailure_, [&] { relay_.Finish(); });
    if (outputFailure_ != 0) return outputFailure_;
    if (input_.Failure() != 0) return input_.Failure();
    return otherFailure_;
  }

 private:
  bool Failed() const { return outputFailure_ != 0 || otherFailure_ != 0 || input_.Failure() != 0; }

  // On the calling thread: tells the observer what was read since the last
  // time; its non-zero answer stops every stage, the reader at its next read.
  void Tell() {
    const SdkAbi::SdkError answer = relay_.Deliver();
    if (answer == 0) return;
    SdkAbi::SdkError none = 0;
    otherFailure_.compare_exchange_strong(none, answer);
    Cancel();
  }

  // The calling thread's wait, telling the observer meanwhile.
  ChunkPtr Take(Channel& channel) {
    if (!relay_.Relaying()) return channel.Pop();
    return channel.Pop(kBulkProgressPoll, [&] { Tell(); });
  }

  void Cancel() {
    plainFree_.Cancel();
    plainFull_.Cancel();
    cipherFree_.Cancel();
    cipherFull_.Cancel();
  }

  template <class Body>
  void Guard(std::atomic<SdkAbi::SdkError>& failure, Body&& body) {
    try {
      body();
    } catch (...) {
      SdkAbi::SdkError none = 0;
      failure.compare_exchange_strong(none, CodeOfCurrentException());
      Cancel();
    }
  }

  void RunStages() {
    // Cancelled before the threads are joined, so that none waits forever
    // on a stage that stopped.
    struct CancelOnExit {
      Pipeline& pipeline;
      ~CancelOnExit() { pipeline.Cancel(); }
    };
    std::jthread reader;
    std::jthread writer;
    const CancelOnExit cancel{*this};
    try {
      reader = std::jthread([this] { Guard(otherFailure_, [&] { Produce(false); }); });
      writer = std::jthread([this] { Guard(outputFailure_, [&] { Write(); }); });
    } catch (const std::system_error&) {
      SdkAbi::SdkError none = 0;
      otherFailure_.compare_exchange_strong(none, kPGPError_OutOfMemory);
      return;
    }
    Guard(otherFailure_, [&] { Encrypt(); });
    reader.join();
    writer.join();
  }

  // Reading: the plaintext of the encrypted packet (random prefix, literal
  // data packet, detection code) into chunks, hashed as it goes. The first
  // call reads one piece of the input; the next reads the rest.
  void Produce(bool first) {
    if (first) {
      Append(prefix_.data(), prefix_.size());
      literal_.emplace(*this, kTagLiteralData);
      const std::uint8_t header[] = {kBinaryFormat, 0, 0, 0, 0, 0};  // no file name, date 0
      literal_->Append(header, sizeof header);
    }
    raw_.resize(kBulkReadSize);
    while (true) {
      const std::size_t read = input_.ReadBytes(raw_.data(), raw_.size());
      if (input_.Failure() != 0) {
        Cancel();
        return;
      }
      literal_->Append(raw_.data(), read);
      if (read < raw_.size()) break;
      if (first) return;
    }
    literal_->Finish();
    Append(kDetectionHeader, sizeof kDetectionHeader);
    const Buffer digest = hash_->final();
    PutPlain(digest.data(), digest.size());
    // A plaintext that ended a chunk exactly ends with an empty one.
    if (current_ == nullptr) TakeChunk();
    current_->last = true;
    Check(plainFull_.Push(std::move(current_)), kPGPError_InternalError);
    if (first) produced_ = true;
  }

  void PutPlain(const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
      if (current_ == nullptr) TakeChunk();
      const std::size_t taken = std::min(kBulkChunkSize - current_->length, length);
      std::memcpy(current_->bytes.data() + current_->length, data, taken);
      current_->length += taken;
      data += taken;
      length -= taken;
      if (current_->length == kBulkChunkSize) Check(plainFull_.Push(std::move(current_)), kPGPError_InternalError);
    }
  }

  void TakeChunk() {
    current_ = plainFree_.Pop();
    Check(current_ != nullptr, kPGPError_InternalError);
    current_->bytes.resize(kBulkChunkSize);
    current_->length = 0;
  }

  // The cipher, on the calling thread.
  void Encrypt() {
    while (true) {
      ChunkPtr plain = Take(plainFull_);
      if (plain == nullptr) return;
      ChunkPtr encrypted = Take(cipherFree_);
      if (encrypted == nullptr) return;
      if (encrypted->bytes.size() < plain->length) encrypted->bytes.resize(plain->length);
      cfb_.Encrypt(plain->bytes.data(), encrypted->bytes.data(), plain->length);
      encrypted->length = plain->length;
      encrypted->last = plain->last;
      const bool last = plain->last;
      if (!plainFree_.Push(std::move(plain)) || !cipherFull_.Push(std::move(encrypted)) || last) return;
      Tell();
    }
  }

  // Writing: the session-key packets, then the encrypted packet in parts.
  struct Output {
    std::vector<std::uint8_t> bytes;
    void Append(const std::uint8_t* data, std::size_t length) { bytes.insert(bytes.end(), data, data + length); }
  };

  void Write() {
    Output out;
    out.bytes.reserve(kBulkChunkSize + kBulkChunkSize / kPartLength + packets_.size() + 16);
    out.Append(packets_.data(), packets_.size());
    PartialBody<Output> body(out, kTagIntegrityProtectedData);
    body.Append(&kDataPacketVersion, 1);
    while (true) {
      ChunkPtr encrypted = cipherFull_.Pop();
      if (encrypted == nullptr) return;
      body.Append(encrypted->bytes.data(), encrypted->length);
      const bool last = encrypted->last;
      if (last) body.Finish();
      sink_.Write(out.bytes.data(), out.bytes.size());
      out.bytes.clear();
      if (last || !cipherFree_.Push(std::move(encrypted))) return;
    }
  }

  Io::InputSource& input_;
  Io::ReadRelay relay_;
  Io::OutputSink& sink_;
  CfbEncryption cfb_;
  std::unique_ptr<Botan::HashFunction> hash_;
  Buffer prefix_;
  OpenPgp::Bytes packets_;
  Channel plainFree_;
  Channel plainFull_;
  Channel cipherFree_;
  Channel cipherFull_;
  std::optional<PartialBody<Pipeline>> literal_;
  Buffer raw_;
  ChunkPtr current_;  // the plaintext chunk being filled
  bool produced_ = false;
  std::atomic<SdkAbi::SdkError> outputFailure_{0};
  std::atomic<SdkAbi::SdkError> otherFailure_{0};
};

}  // namespace

std::optional<std::vector<RecipientKey>> BulkRecipients(const std::vector<Rnp::Key>& keys) {
  if (!bulkEncryptionEnabled.load(std::memory_order_relaxed)) return std::nullopt;
  std::vector<RecipientKey> recipients;
  for (const Rnp::Key& key : keys) {
    std::optional<RecipientKey> recipient = ReadRecipientKey(key.get());
    if (!recipient) return std::nullopt;
    recipients.push_back(std::move(*recipient));
  }
  return recipients;
}

SdkAbi::SdkError EncryptInBulk(const std::vector<RecipientKey>& recipients, std::uint8_t cipher,
                               Io::InputSource& input, Io::OutputSink& sink) {
  const OpenPgp::SymmetricAlgorithm* algorithm = OpenPgp::FindSymmetricAlgorithm(cipher);
  Check(algorithm != nullptr, kPGPError_UnsupportedAlgorithm);
  std::unique_ptr<Botan::BlockCipher> blockCipher = Botan::BlockCipher::create(algorithm->botanName);
  Check(blockCipher != nullptr, kPGPError_UnsupportedAlgorithm);
  Botan::System_RNG rng;
  Decryption::SessionKey sessionKey;
  sessionKey.cipher = cipher;
  sessionKey.key = rng.random_vec(algorithm->keyLength);
  blockCipher->set_key(sessionKey.key);

  OpenPgp::Bytes packets;
  for (const RecipientKey& recipient : recipients) {
    const OpenPgp::Bytes packet = EncryptedSessionKeyPacket(recipient, sessionKey, rng);
    packets.insert(packets.end(), packet.begin(), packet.end());
  }
  // A block of random octets whose last two repeat: the quick check.
  const std::size_t blockSize = blockCipher->block_size();
  Buffer prefix = rng.random_vec(blockSize + 2);
  prefix[blockSize] = prefix[blockSize - 2];
  prefix[blockSize + 1] = prefix[blockSize - 1];

  bulkEncryptions.Add();
  Pipeline pipeline(input, sink, std::move(blockCipher), std::move(prefix), std::move(packets));
  return pipeline.Run();
}

}  // namespace Messages
}  // namespace TarnwickEngine
