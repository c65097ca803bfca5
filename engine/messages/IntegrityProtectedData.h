// The body of a symmetrically encrypted integrity protected data packet
// (RFC 4880, section 5.13), decrypted as it streams in: OpenPGP CFB over the
// whole body with a zero IV, a random prefix whose last two octets repeat
// (the quick check of the session key), the data, and a modification
// detection code: SHA-1 over everything before it.
//
// The body is read in chunks that flow through stages on the worker pool
// (core/WorkerPool.h), a fixed number of chunks in flight: one task reads
// ahead (armour and packet framing included), chunks are decrypted side by
// side (in CFB each keystream block is the encryption of the ciphertext
// block before it, which is already at hand, so each chunk is decrypted on
// its own with the block before it), one task hashes them in order, and the
// reader of the plaintext (RNP, on the calling thread) takes them in order
// while the next ones are read and decrypted. On one processor every stage
// runs inline, in that order. The data is handed out as it is decrypted, but
// the stream only ends well when the detection code holds: a changed
// message fails at its end, and the caller must not keep what it was given.
#pragma once

#include <botan/block_cipher.h>
#include <botan/hash.h>
#include <botan/secmem.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/core/WorkerPool.h"
#include "engine/messages/PacketStream.h"
#include "engine/openpgp/SymmetricAlgorithms.h"

namespace TarnwickEngine::Decryption {

struct SessionKey {
  std::uint8_t cipher = 0;  // the symmetric algorithm's number (section 9.2)
  Botan::secure_vector<std::uint8_t> key;
};

class IntegrityProtectedData {
 public:
  // The ciphertext read at a time: the first chunk is small, so that a
  // short message costs little; each chunk after it is twice as big, up to
  // a size that keeps the chunks in flight small. Every size is a multiple
  // of every block size.
  static constexpr std::size_t kFirstChunkSize = std::size_t{64} << 10;
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

  // How the body is read past its first chunk.
  struct Reading {
    // Null: the process's pool.
    std::shared_ptr<WorkerPool> pool;
    // True once the source under the body failed (a read error, a cancel,
    // broken armour); asked after each read, on the thread that read.
    std::function<bool()> sourceFailed;
  };

  // Reads the packet's version and its first chunk, on the calling thread.
  // Null when the packet is not version 1, the cipher is not available, the
  // session key fails the quick check (the message is then not for this
  // key, or not whole), or the data does not start with a packet tag.
  // Inside encryption there are only packets; a reader of the plaintext that
  // also takes armor or a cleartext signature must not be handed anything
  // else. Nothing is read ahead before the first Read: until then the body
  // and what is under it are still the caller's. A body that ends within
  // the first chunk is checked here: when its code fails, Changed() is
  // true at once and reads fail.
  static std::unique_ptr<IntegrityProtectedData> Open(PacketBody& body, const SessionKey& sessionKey,
                                                      Reading reading = {});

  // The start of a body that tells whether a session key is the message's:
  // the version and the random prefix with its repeated octets.
  static constexpr std::size_t kQuickCheckLength = 1 + 16 + 2;
  // True when the session key passes the quick check on that start (at
  // least the version and the cipher's block size plus two octets), so
  // that of several candidate keys only the message's is opened.
  static bool QuickCheck(std::span<const std::uint8_t> start, const SessionKey& sessionKey);

  IntegrityProtectedData(const IntegrityProtectedData&) = delete;
  IntegrityProtectedData& operator=(const IntegrityProtectedData&) = delete;
  // Stops.
  ~IntegrityProtectedData();

  // The plaintext: the packets the encryption wrapped, up to length bytes
  // into out, *read of them; 0 at the end. False once the body turned out
  // malformed or changed, or its source failed; the stages have stopped
  // then. Never throws.
  bool Read(std::uint8_t* out, std::size_t length, std::size_t* read) noexcept;

  // Decrypts whatever RNP left unread; true when the whole body was read
  // and its detection code held. The stages have stopped when it returns.
  bool ReadToEnd() noexcept;

  // Stops reading ahead and waits for the tasks in flight: the body and its
  // source are the caller's again. Later reads fail, unless the data had
  // been read to its end.
  void Stop() noexcept;

  // True once the whole body was read and its detection code did not hold:
  // the data was changed, as opposed to cut short or malformed.
  bool Changed() noexcept;

 private:
  struct Chunk {
    // The ciphertext block before the chunk, then the chunk: ciphertext, then
    // (decrypted in place) plaintext, and room for the detection code.
    Botan::secure_vector<std::uint8_t> bytes;
    std::uint64_t offset = 0;  // of its first byte, in the ciphertext after the version
    std::size_t length = 0;
    bool last = false;
    bool readFailed = false;
    bool decrypted = false;
  };

  IntegrityProtectedData(PacketBody& body, std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers,
                         Reading reading);

  // Stages (each but the consumer's a task on the pool).
  void ReadChunk(Chunk& chunk, std::size_t size);
  void ReadAhead() noexcept;
  void Decrypt(std::size_t slot) noexcept;
  bool Hash(Chunk& chunk);
  void HashInOrder() noexcept;
  // With the lock held: true when a task of that stage should start now
  // (it is then marked as running).
  bool ReaderShouldRun();
  bool HasherShouldRun();
  void Launch(void (IntegrityProtectedData::*stage)() noexcept);
  void Finished() noexcept;

  bool Consume(std::uint8_t* out, std::size_t length, std::size_t* read);
  std::size_t Slot(std::uint64_t sequence) const noexcept { return static_cast<std::size_t>(sequence % slots_.size()); }
  bool SlotFree(std::uint64_t sequence) const noexcept;

  PacketBody& body_;
  Reading options_;
  const std::size_t blockSize_;
  std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers_;  // one keyed copy per slot
  std::unique_ptr<Botan::HashFunction> hash_;
  std::vector<Chunk> slots_;

  // The reading stage's own: what it has read past the chunk it filled.
  Botan::secure_vector<std::uint8_t> lastBlock_;  // the last ciphertext block read
  Botan::secure_vector<std::uint8_t> carry_;      // bytes read after it, the next chunk's start
  std::size_t carryLength_ = 0;
  std::uint64_t readOffset_ = 0;
  std::size_t nextSize_ = kFirstChunkSize;

  // Shared by the stages, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t readNext_ = 0;     // chunks read
  std::uint64_t hashNext_ = 0;     // chunks hashed
  std::uint64_t consumeNext_ = 0;  // chunks the consumer is through with
  bool readerRunning_ = false;
  bool readDone_ = false;
  bool hasherRunning_ = false;
  bool detectionHeld_ = false;     // the last chunk's verdict, once hashed
  bool detectionFailed_ = false;   // the last chunk hashed, and its code did not hold
  bool stopped_ = false;
  std::size_t tasks_ = 0;          // submitted and not finished

  // The consumer's own.
  std::size_t position_ = 0;  // in the current chunk
  bool started_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace TarnwickEngine::Decryption
