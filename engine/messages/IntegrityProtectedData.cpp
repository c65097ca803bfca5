#include "engine/messages/IntegrityProtectedData.h"

#include <botan/mem_ops.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace TarnwickEngine::Decryption {
namespace {

// Each thread gets at least this much of a chunk.
constexpr std::size_t kThreadShare = std::size_t{256} << 10;
constexpr std::size_t kMaxThreads = 8;
// The modification detection code packet: tag octet 0xD3, length 20, SHA-1.
constexpr std::uint8_t kDetectionTag = 0xD3;
constexpr std::uint8_t kDetectionLength = 20;
constexpr std::size_t kDetectionPacket = 2 + kDetectionLength;

std::size_t WorkerCount() {
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::min(hardware, kMaxThreads);
}

}  // namespace

std::unique_ptr<IntegrityProtectedData> IntegrityProtectedData::Open(PacketBody& body, const SessionKey& sessionKey) {
  std::uint8_t version = 0;
  if (body.Read(&version, 1) != 1 || version != 1) return nullptr;
  const OpenPgp::SymmetricAlgorithm* algorithm = OpenPgp::FindSymmetricAlgorithm(sessionKey.cipher);
  if (algorithm == nullptr || sessionKey.key.size() != algorithm->keyLength) return nullptr;
  std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers;
  for (std::size_t i = 0; i < WorkerCount(); ++i) {
    auto cipher = Botan::BlockCipher::create(algorithm->botanName);
    if (cipher == nullptr) return nullptr;
    cipher->set_key(sessionKey.key);
    ciphers.push_back(std::move(cipher));
  }
  std::unique_ptr<IntegrityProtectedData> data(new IntegrityProtectedData(body, std::move(ciphers)));
  if (!data->Fill() || !data->QuickCheckHolds() || !data->StartsWithPacket()) return nullptr;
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
                                               std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers)
    : body_(body),
      ciphers_(std::move(ciphers)),
      hash_(Botan::HashFunction::create_or_throw("SHA-1")),
      blockSize_(ciphers_.front()->block_size()),
      ciphertext_(blockSize_, 0),
      prefixLeft_(blockSize_ + 2) {}

IntegrityProtectedData::~IntegrityProtectedData() = default;

bool IntegrityProtectedData::QuickCheckHolds() const {
  const std::size_t b = blockSize_;
  return plaintext_.size() >= b + 2 && plaintext_[b - 2] == plaintext_[b] && plaintext_[b - 1] == plaintext_[b + 1];
}

bool IntegrityProtectedData::StartsWithPacket() const {
  return readPosition_ == readEnd_ || (plaintext_[readPosition_] & 0x80) != 0;
}

void IntegrityProtectedData::Decrypt(std::size_t offset, std::size_t length) {
  const std::size_t b = blockSize_;
  const std::size_t blocks = (length + b - 1) / b;
  const std::size_t workers = std::clamp<std::size_t>(length / kThreadShare, 1, ciphers_.size());
  const std::size_t perWorker = (blocks + workers - 1) / workers;
  // Keystream block i is the encryption of ciphertext block i - 1, which
  // sits just before it: ciphertext_ starts with the block before the chunk.
  const auto run = [&](std::size_t worker) {
    const std::size_t first = worker * perWorker;
    const std::size_t last = std::min(blocks, first + perWorker);
    if (first >= last) return;
    ciphers_[worker]->encrypt_n(ciphertext_.data() + first * b, keystream_.data() + first * b, last - first);
    const std::size_t end = std::min(length, last * b);
    Botan::xor_buf(plaintext_.data() + offset + first * b, ciphertext_.data() + b + first * b,
                   keystream_.data() + first * b, end - first * b);
  };
  std::vector<std::jthread> threads;
  std::size_t worker = 1;
  try {
    for (; worker < workers; ++worker) threads.emplace_back(run, worker);
  } catch (const std::system_error&) {
    // No thread to be had: this one does the rest of the shares itself.
  }
  for (std::size_t share = worker; share < workers; ++share) run(share);
  run(0);
}

bool IntegrityProtectedData::Fill() {
  if (failed_ || ended_) return false;
  const std::size_t b = blockSize_;
  // The held-back tail (the bytes that may be the detection code) goes first.
  const std::size_t tail = plaintext_.size() - readEnd_;
  if (tail > 0) std::memmove(plaintext_.data(), plaintext_.data() + readEnd_, tail);
  const std::size_t chunk = chunk_;
  if (ciphertext_.size() < b + chunk) {
    ciphertext_.resize(b + chunk);
    keystream_.resize(chunk + b);
  }
  const std::size_t length = body_.Read(ciphertext_.data() + b, chunk);
  if (body_.Malformed()) {
    failed_ = true;
    return false;
  }
  ended_ = length < chunk;
  plaintext_.resize(tail + length);
  Decrypt(tail, length);
  if (!ended_) {
    std::memcpy(ciphertext_.data(), ciphertext_.data() + length, b);
    chunk_ = std::min(2 * chunk_, kChunkSize);
  }

  // A chunk that did not end the body is a whole chunk, longer than the code.
  const std::size_t size = plaintext_.size();
  if (ended_ && size < prefixLeft_ + kDetectionPacket) {
    failed_ = true;
    return false;
  }
  readEnd_ = size - kDetectionPacket;
  readPosition_ = std::min(prefixLeft_, readEnd_);
  prefixLeft_ -= readPosition_;
  hash_->update(plaintext_.data(), readEnd_);
  if (ended_) {
    const std::uint8_t* code = plaintext_.data() + readEnd_;
    hash_->update(code, 2);
    const Botan::secure_vector<std::uint8_t> digest = hash_->final();
    failed_ = code[0] != kDetectionTag || code[1] != kDetectionLength ||
              !Botan::constant_time_compare(digest.data(), code + 2, kDetectionLength);
  }
  return !failed_;
}

bool IntegrityProtectedData::Read(std::uint8_t* out, std::size_t length, std::size_t* read) noexcept {
  *read = 0;
  try {
    while (*read < length) {
      if (readPosition_ == readEnd_) {
        if (ended_ || !Fill()) break;
        continue;
      }
      const std::size_t given = std::min(length - *read, readEnd_ - readPosition_);
      std::memcpy(out + *read, plaintext_.data() + readPosition_, given);
      readPosition_ += given;
      *read += given;
    }
  } catch (...) {
    failed_ = true;
  }
  return !failed_;
}

bool IntegrityProtectedData::ReadToEnd() {
  try {
    while (!ended_ && !failed_) Fill();
  } catch (...) {
    failed_ = true;
  }
  // The body ends only with the check of its detection code.
  return ended_ && !failed_;
}

}  // namespace TarnwickEngine::Decryption
