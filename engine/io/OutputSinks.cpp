#include "engine/io/OutputSinks.h"

#include <botan/base64.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/DataBlocks.h"
#include "engine/core/EngineError.h"
#include "engine/core/SecretBytes.h"

namespace TarnwickEngine::Io {
namespace {

// Large enough that a file is written in few system calls.
constexpr std::size_t kFileBufferSize = 256 * 1024;

constexpr std::size_t kArmorLineBytes = 48;  // 64 characters of base64
constexpr std::size_t kArmorTextFlush = 64 * 1024;
constexpr std::uint32_t kCrc24Polynomial = 0x1864CFB;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      if ((crc & 0x1000000) != 0) crc ^= kCrc24Polynomial;
    }
    table[byte] = crc & 0xFFFFFF;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

void AppendText(Botan::secure_vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
  return text;
}

const char* ArmorTitle(ArmorKind kind) {
  switch (kind) {
    case ArmorKind::Signature: return "PGP SIGNATURE";
    case ArmorKind::PublicKeyBlock: return "PGP PUBLIC KEY BLOCK";
    case ArmorKind::PrivateKeyBlock: return "PGP PRIVATE KEY BLOCK";
    case ArmorKind::Message: break;
  }
  return "PGP MESSAGE";
}

}  // namespace

std::uint32_t UpdateArmorCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t length) noexcept {
  for (std::size_t index = 0; index < length; ++index) {
    crc = ((crc << 8) ^ kCrcTable[((crc >> 16) ^ data[index]) & 0xFF]) & 0xFFFFFF;
  }
  return crc;
}

// --- FileSink ----------------------------------------------------------------

FileSink::FileSink(std::string target) : file_(std::move(target)) {
  Check(file_.IsOpen(), kPGPError_FileWriteFailed);
  buffer_.resize(kFileBufferSize);
}

void FileSink::Write(const std::uint8_t* data, std::size_t length) {
  Check(!committed_ && file_.IsOpen(), kPGPError_InternalError);
  if (buffered_ + length > buffer_.size()) Flush();
  if (length >= buffer_.size()) {
    Check(file_.Write(data, length), kPGPError_FileWriteFailed);
    return;
  }
  std::memcpy(buffer_.data() + buffered_, data, length);
  buffered_ += length;
}

void FileSink::Flush() {
  Check(file_.Write(buffer_.data(), buffered_), kPGPError_FileWriteFailed);
  buffered_ = 0;
}

void FileSink::Commit() {
  Check(!committed_ && file_.IsOpen(), kPGPError_InternalError);
  Flush();
  Check(file_.Commit(), kPGPError_FileWriteFailed);
  committed_ = true;
}

// --- BufferSink --------------------------------------------------------------

BufferSink::BufferSink(const OutputBufferTarget& target) : target_(target) {
  Check(target_.block != nullptr);
  *target_.block = nullptr;
  if (target_.length != nullptr) *target_.length = 0;
}

void BufferSink::Write(const std::uint8_t* data, std::size_t length) {
  Check(length <= target_.maxSize - bytes_.size(), kPGPError_OutputTooLarge);
  bytes_.insert(bytes_.end(), data, data + length);
}

void BufferSink::Commit() {
  // Within the caller's 32-bit maximum, the count fits the length reported.
  Check(bytes_.size() <= target_.maxSize, kPGPError_OutputTooLarge);
  void* block = AllocateDataBlock(bytes_.size());
  if (!bytes_.empty()) std::memcpy(block, bytes_.data(), bytes_.size());
  *target_.block = block;
  if (target_.length != nullptr) *target_.length = static_cast<std::uint32_t>(bytes_.size());
}

// --- ArmorSink ---------------------------------------------------------------

ArmorSink::ArmorSink(OutputSink& next, ArmorKind kind, const std::string& version)
    : next_(next), kind_(kind), crc_(kArmorCrcInit) {
  text_.reserve(kArmorTextFlush + 128);
  AppendText(text_, std::string("-----BEGIN ") + ArmorTitle(kind_) + "-----\n");
  if (!version.empty()) AppendText(text_, "Version: " + OneLine(version) + "\n");
  AppendText(text_, "\n");
}

ArmorSink::~ArmorSink() { ScrubMemory(pending_, sizeof(pending_)); }

void ArmorSink::EncodeLine(const std::uint8_t* data, std::size_t length) {
  const std::size_t start = text_.size();
  text_.resize(start + Botan::base64_encode_max_output(length) + 1);
  std::size_t consumed = 0;
  const std::size_t written =
      Botan::base64_encode(reinterpret_cast<char*>(text_.data() + start), data, length, consumed, true);
  text_[start + written] = '\n';
  text_.resize(start + written + 1);
  if (text_.size() >= kArmorTextFlush) FlushText();
}

void ArmorSink::FlushText() {
  next_.Write(text_.data(), text_.size());
  text_.clear();
}

void ArmorSink::Write(const std::uint8_t* data, std::size_t length) {
  crc_ = UpdateArmorCrc(crc_, data, length);
  if (pendingLength_ > 0) {
    const std::size_t taken = std::min(length, kArmorLineBytes - pendingLength_);
    std::memcpy(pending_ + pendingLength_, data, taken);
    pendingLength_ += taken;
    data += taken;
    length -= taken;
    if (pendingLength_ < kArmorLineBytes) return;
    EncodeLine(pending_, kArmorLineBytes);
    pendingLength_ = 0;
  }
  for (; length >= kArmorLineBytes; data += kArmorLineBytes, length -= kArmorLineBytes) {
    EncodeLine(data, kArmorLineBytes);
  }
  std::memcpy(pending_, data, length);
  pendingLength_ = length;
}

void ArmorSink::Commit() {
  if (pendingLength_ > 0) EncodeLine(pending_, pendingLength_);
  pendingLength_ = 0;
  const std::uint8_t crc[3] = {static_cast<std::uint8_t>(crc_ >> 16), static_cast<std::uint8_t>(crc_ >> 8),
                               static_cast<std::uint8_t>(crc_)};
  AppendText(text_, std::string("=").append(Botan::base64_encode(crc, sizeof(crc))).append("\n"));
  AppendText(text_, std::string("-----END ") + ArmorTitle(kind_) + "-----\n");
  FlushText();
  next_.Commit();
}

// --- OutputChain -------------------------------------------------------------

OutputChain::OutputChain(const OutputSpec& spec, std::optional<ArmorKind> armor, const std::string& version) {
  if (const auto* target = std::get_if<OutputBufferTarget>(&spec)) {
    sink_ = std::make_unique<BufferSink>(*target);
  } else {
    sink_ = std::make_unique<FileSink>(std::get<std::string>(spec));
  }
  if (armor) armor_ = std::make_unique<ArmorSink>(*sink_, *armor, version);
}

}  // namespace TarnwickEngine::Io
