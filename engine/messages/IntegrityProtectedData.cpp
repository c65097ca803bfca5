#include "engine/messages/IntegrityProtectedData.h"

#include <botan/mem_ops.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace TarnwickEngine::Decryption {
namespace {

// The modification detection code packet: tag octet 0xD3, length 20, SHA-1.
constexpr std::uint8_t kDetectionTag = 0xD3;
constexpr std::uint8_t kDetectionLength = 20;
constexpr std::size_t kDetectionPacket = 2 + kDetectionLength;
// Keystream made at a time, so that it stays in the core's cache.
constexpr std::size_t kKeystreamPiece = std::size_t{16} << 10;

// Chunks in flight: with no threads, the one being read out and the next;
// otherwise enough that every thread has one to decrypt while the consumer
// and the hash hold theirs.
std::size_t SlotsFor(std::size_t workers) { return workers == 0 ? 2 : std::min<std::size_t>(2 * workers + 2, 16); }

}  // namespace

std::unique_ptr<IntegrityProtectedData> IntegrityProtectedData::Open(PacketBody& body, const SessionKey& sessionKey,
                                                                     Reading reading) {
  std::uint8_t version = 0;
  if (body.Read(&version, 1) != 1 || version != 1) return nullptr;
  const OpenPgp::SymmetricAlgorithm* algorithm = OpenPgp::FindSymmetricAlgorithm(sessionKey.cipher);
  if (algorithm == nullptr || sessionKey.key.size() != algorithm->keyLength) return nullptr;
  if (reading.pool == nullptr) reading.pool = WorkerPool::Shared();
  std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers;
  for (std::size_t i = 0; i < SlotsFor(reading.pool->Workers()); ++i) {
    auto cipher = Botan::BlockCipher::create(algorithm->botanName);
    if (cipher == nullptr) return nullptr;
    cipher->set_key(sessionKey.key);
    ciphers.push_back(std::move(cipher));
  }
  std::unique_ptr<IntegrityProtectedData> data(new IntegrityProtectedData(body, std::move(ciphers), std::move(reading)));

  // The first chunk, here and now: it decides whether this key opens the data.
  Chunk& first = data->slots_[0];
  data->ReadChunk(first, kFirstChunkSize);
  data->readNext_ = 1;
  data->readDone_ = first.last;
  const std::size_t b = data->blockSize_;
  const std::size_t prefix = b + 2;
  if (first.readFailed || (first.last && first.length < prefix + kDetectionPacket)) return nullptr;
  data->Decrypt(0);
  first.decrypted = true;
  const std::uint8_t* plain = first.bytes.data() + b;
  if (plain[b - 2] != plain[b] || plain[b - 1] != plain[b + 1]) return nullptr;
  const std::size_t dataEnd = first.last ? first.length - kDetectionPacket : first.length;
  if (prefix < dataEnd && (plain[prefix] & 0x80) == 0) return nullptr;
  // A message in one chunk is judged whole here: one whose code fails was
  // changed, and gives nothing.
  const bool held = data->Hash(first);
  data->hashNext_ = 1;
  data->detectionHeld_ = first.last && held;
  data->detectionFailed_ = !held;
  data->position_ = prefix;
  return data;
}

bool IntegrityProtectedData::QuickCheck(std::span<const std::uint8_t> start, const SessionKey& sessionKey) {
  const OpenPgp::SymmetricAlgorithm* algorithm = OpenPgp::FindSymmetricAlgorithm(sessionKey.cipher);
  if (algorithm == nullptr || sessionKey.key.size() != algorithm->keyLength) return false;
  auto cipher = Botan::BlockCipher::create(algorithm->botanName);
  if (cipher == nullptr) return false;
  const std::size_t b = cipher->block_size();
  if (b < 8 || start.size() < 1 + b + 2 || start[0] != 1) return false;
  cipher->set_key(sessionKey.key);
  // CFB with a zero IV: block 0 is masked by E(0), the two octets after it by E(block 0).
  const std::span<const std::uint8_t> ciphertext = start.subspan(1);
  Botan::secure_vector<std::uint8_t> mask(b, 0);
  cipher->encrypt(mask);
  Botan::secure_vector<std::uint8_t> next(ciphertext.begin(), ciphertext.begin() + static_cast<std::ptrdiff_t>(b));
  cipher->encrypt(next);
  const auto plain = [&](std::size_t at) {
    return static_cast<std::uint8_t>(ciphertext[at] ^ (at < b ? mask[at] : next[at - b]));
  };
  return plain(b - 2) == plain(b) && plain(b - 1) == plain(b + 1);
}

IntegrityProtectedData::IntegrityProtectedData(PacketBody& body,
                                               std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers,
                                               Reading reading)
    : body_(body),
      options_(std::move(reading)),
      blockSize_(ciphers.front()->block_size()),
      ciphers_(std::move(ciphers)),
      hash_(Botan::HashFunction::create_or_throw("SHA-1")),
      slots_(ciphers_.size()),
      lastBlock_(blockSize_, 0),  // the zero IV
      carry_(kDetectionPacket) {}

IntegrityProtectedData::~IntegrityProtectedData() { Stop(); }

// The reading stage: the chunk's ciphertext, and what tells whether more
// follows. A chunk that does not end the body is followed by at least a
// detection code's length, read ahead (into carry_): so the code is always
// whole in the last chunk, and every chunk before it is data alone.
void IntegrityProtectedData::ReadChunk(Chunk& chunk, std::size_t size) {
  const std::size_t b = blockSize_;
  // Room for the block before, the chunk and the detection code that may
  // join it; a slot grows as the chunks do, so a short message stays small.
  if (chunk.bytes.size() < b + size + kDetectionPacket) chunk.bytes.resize(b + size + kDetectionPacket);
  std::uint8_t* const data = chunk.bytes.data() + b;
  std::memcpy(chunk.bytes.data(), lastBlock_.data(), b);
  std::memcpy(data, carry_.data(), carryLength_);
  std::size_t length = carryLength_ + body_.Read(data + carryLength_, size - carryLength_);
  bool last = length < size;
  carryLength_ = 0;
  if (!last) {
    const std::size_t ahead = body_.Read(carry_.data(), kDetectionPacket);
    if (ahead < kDetectionPacket) {
      std::memcpy(data + length, carry_.data(), ahead);
      length += ahead;
      last = true;
    } else {
      carryLength_ = ahead;
      std::memcpy(lastBlock_.data(), data + length - b, b);
    }
  }
  chunk.offset = readOffset_;
  chunk.length = length;
  chunk.last = last;
  chunk.readFailed = body_.Malformed() || (options_.sourceFailed && options_.sourceFailed());
  chunk.decrypted = false;
  readOffset_ += length;
  nextSize_ = std::min(2 * size, kChunkSize);
}

void IntegrityProtectedData::Decrypt(std::size_t slot) noexcept {
  Chunk& chunk = slots_[slot];
  const Botan::BlockCipher& cipher = *ciphers_[slot];
  const std::size_t b = blockSize_;
  std::uint8_t* const base = chunk.bytes.data();  // the block before, then the chunk
  const std::size_t blocks = (chunk.length + b - 1) / b;
  const std::size_t pieceBlocks = kKeystreamPiece / b;
  alignas(16) std::uint8_t keystream[kKeystreamPiece];
  // Keystream block i is the encryption of ciphertext block i - 1, which
  // sits just before it. Pieces go from the last to the first, so that the
  // ciphertext a piece needs is still there when it is decrypted in place.
  for (std::size_t end = blocks; end > 0;) {
    const std::size_t start = (end - 1) / pieceBlocks * pieceBlocks;
    cipher.encrypt_n(base + start * b, keystream, end - start);
    Botan::xor_buf(base + b + start * b, keystream, std::min(chunk.length, end * b) - start * b);
    end = start;
  }
  Botan::secure_scrub_memory(keystream, sizeof keystream);
}

// Hashes the chunk's plaintext; for the last chunk, true when the detection
// code holds.
bool IntegrityProtectedData::Hash(Chunk& chunk) {
  const std::uint8_t* const plain = chunk.bytes.data() + blockSize_;
  if (!chunk.last) {
    hash_->update(plain, chunk.length);
    return true;
  }
  const std::size_t codeAt = chunk.length - kDetectionPacket;
  hash_->update(plain, codeAt + 2);
  const Botan::secure_vector<std::uint8_t> digest = hash_->final();
  const std::uint8_t* const code = plain + codeAt;
  return code[0] == kDetectionTag && code[1] == kDetectionLength &&
         Botan::constant_time_compare(digest.data(), code + 2, kDetectionLength);
}

bool IntegrityProtectedData::SlotFree(std::uint64_t sequence) const noexcept {
  return sequence < slots_.size() + std::min(consumeNext_, hashNext_);
}

bool IntegrityProtectedData::ReaderShouldRun() {
  if (readerRunning_ || readDone_ || stopped_ || !started_ || !SlotFree(readNext_)) return false;
  readerRunning_ = true;
  return true;
}

bool IntegrityProtectedData::HasherShouldRun() {
  if (hasherRunning_ || stopped_ || hashNext_ >= readNext_) return false;
  const Chunk& chunk = slots_[Slot(hashNext_)];
  if (!chunk.decrypted || chunk.readFailed) return false;
  hasherRunning_ = true;
  return true;
}

void IntegrityProtectedData::Launch(void (IntegrityProtectedData::*stage)() noexcept) {
  {
    const std::lock_guard lock(mutex_);
    ++tasks_;
  }
  // Reading ahead and hashing are the stages in order: ahead of the decryptions queued.
  options_.pool->SubmitFirst([this, stage] {
    (this->*stage)();
    Finished();
  });
}

void IntegrityProtectedData::Finished() noexcept {
  // Told under the lock: once tasks_ is 0 a waiter may destroy this object.
  const std::lock_guard lock(mutex_);
  --tasks_;
  changed_.notify_all();
}

void IntegrityProtectedData::ReadAhead() noexcept {
  for (;;) {
    std::uint64_t sequence = 0;
    std::size_t size = 0;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_ || readDone_ || !SlotFree(readNext_)) {
        readerRunning_ = false;
        return;
      }
      sequence = readNext_;
      size = nextSize_;
    }
    Chunk& chunk = slots_[Slot(sequence)];
    try {
      ReadChunk(chunk, size);
    } catch (...) {
      chunk.readFailed = true;
    }
    const bool failed = chunk.readFailed;
    {
      const std::lock_guard lock(mutex_);
      ++readNext_;
      if (chunk.last || failed) readDone_ = true;
      // The consumer stops at a chunk that failed; nothing to decrypt there.
      if (failed) {
        chunk.decrypted = true;
        changed_.notify_all();
      }
    }
    if (!failed) {
      const std::size_t slot = Slot(sequence);
      {
        const std::lock_guard lock(mutex_);
        ++tasks_;
      }
      options_.pool->Submit([this, slot] {
        Decrypt(slot);
        bool hash = false;
        {
          const std::lock_guard lock(mutex_);
          slots_[slot].decrypted = true;
          hash = HasherShouldRun();
          changed_.notify_all();
        }
        if (hash) Launch(&IntegrityProtectedData::HashInOrder);
        Finished();
      });
    }
  }
}

void IntegrityProtectedData::HashInOrder() noexcept {
  for (;;) {
    Chunk* chunk = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_ || hashNext_ >= readNext_ || !slots_[Slot(hashNext_)].decrypted ||
          slots_[Slot(hashNext_)].readFailed) {
        hasherRunning_ = false;
        return;
      }
      chunk = &slots_[Slot(hashNext_)];
    }
    const bool held = Hash(*chunk);
    bool resume = false;
    {
      const std::lock_guard lock(mutex_);
      if (chunk->last) {
        detectionHeld_ = held;
        detectionFailed_ = !held;
      }
      ++hashNext_;
      resume = ReaderShouldRun();
      changed_.notify_all();
    }
    if (resume) Launch(&IntegrityProtectedData::ReadAhead);
  }
}

void IntegrityProtectedData::Stop() noexcept {
  std::unique_lock lock(mutex_);
  stopped_ = true;
  changed_.wait(lock, [&] { return tasks_ == 0; });
  if (!ended_) failed_ = true;
}

bool IntegrityProtectedData::Changed() noexcept {
  const std::lock_guard lock(mutex_);
  return detectionFailed_;
}

bool IntegrityProtectedData::Consume(std::uint8_t* out, std::size_t length, std::size_t* read) {
  if (!started_) {
    bool resume = false;
    {
      const std::lock_guard lock(mutex_);
      started_ = true;
      resume = ReaderShouldRun();
    }
    if (resume) Launch(&IntegrityProtectedData::ReadAhead);
  }
  while (*read < length && !ended_) {
    Chunk& chunk = slots_[Slot(consumeNext_)];
    {
      std::unique_lock lock(mutex_);
      // The last chunk only once its code was checked.
      changed_.wait(lock, [&] {
        return stopped_ || (consumeNext_ < readNext_ && chunk.decrypted &&
                            (chunk.readFailed || !chunk.last || hashNext_ > consumeNext_));
      });
      if (stopped_ || chunk.readFailed || (chunk.last && !detectionHeld_)) return false;
    }
    const std::size_t end = chunk.last ? chunk.length - kDetectionPacket : chunk.length;
    const std::size_t given = std::min(length - *read, end - std::min(position_, end));
    if (out != nullptr && given > 0) std::memcpy(out + *read, chunk.bytes.data() + blockSize_ + position_, given);
    position_ += given;
    *read += given;
    if (position_ < end) continue;
    if (chunk.last) {
      ended_ = true;
      break;
    }
    bool resume = false;
    {
      const std::lock_guard lock(mutex_);
      ++consumeNext_;
      position_ = 0;
      resume = ReaderShouldRun();
    }
    if (resume) Launch(&IntegrityProtectedData::ReadAhead);
  }
  return true;
}

bool IntegrityProtectedData::Read(std::uint8_t* out, std::size_t length, std::size_t* read) noexcept {
  *read = 0;
  if (failed_) return false;
  try {
    if (Consume(out, length, read)) {
      // Through: nothing runs for this data any more.
      if (ended_) Stop();
      return true;
    }
  } catch (...) {
  }
  *read = 0;
  Stop();
  failed_ = true;
  return false;
}

bool IntegrityProtectedData::ReadToEnd() noexcept {
  std::size_t skipped = 0;
  while (!ended_ && !failed_) {
    if (!Read(nullptr, kChunkSize, &skipped)) break;
  }
  Stop();
  // The body ends only with the check of its detection code.
  return ended_ && !failed_;
}

}  // namespace TarnwickEngine::Decryption
