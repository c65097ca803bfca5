/*
 * Carries produced bytes to a file or to a block for the caller, turning them into ASCII armor on
 * the way when asked. OutputChain picks the end sink from the spec and may put an ArmorSink in
 * front of it. Write pushes bytes forward, the armor stage cutting them into lines and batching
 * the text before the end sink sees it. Commit follows the same path: the armor stage first passes
 * on what it still holds, then commits the end sink, which only then publishes the result.
 */
#include "engine/io/OutputSinks.h"

#include <botan/base64.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/DataBlocks.h"
#include "engine/core/EngineError.h"
#include "engine/core/SecretBytes.h"
#include "engine/openpgp/Crc24.h"
#include "engine/openpgp/Radix64.h"

namespace TarnwickEngine::Io {
namespace {

// Large enough that a file is written in few system calls.
constexpr std::size_t kFileBufferSize = 256 * 1024;

// A multiple of 3, so a full line needs no padding; only a shorter last line can.
constexpr std::size_t kArmorLineBytes = 48;  // 64 characters of base64
constexpr std::size_t kArmorTextFlush = 64 * 1024;

// The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and so as control
// characters where char is signed.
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

// --- FileSink ----------------------------------------------------------------

FileSink::FileSink(std::string target) : file_(std::move(target)) {
  Check(file_.IsOpen(), kPGPError_FileWriteFailed);
  buffer_.resize(kFileBufferSize);
}

void FileSink::Write(const std::uint8_t* data, std::size_t length) {
  Check(!committed_ && file_.IsOpen(), kPGPError_InternalError);
  if (buffered_ + length > buffer_.size()) Flush();
  // Only reached with an empty buffer: had anything been held, the sum above would have exceeded
  // the buffer and flushed it. Large writes can therefore bypass the copy and still land in order.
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
  // Subtracting avoids a sum that could wrap, and bytes_ never exceeds maxSize, so the difference
  // cannot either. With a maximum of 100 and 60 held, 40 more pass and 41 are refused.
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
    : next_(next),
      kind_(kind),
      keyMaterial_(kind == ArmorKind::PublicKeyBlock || kind == ArmorKind::PrivateKeyBlock),
      crc_(OpenPgp::kCrc24Init),
      text_(kArmorTextFlush + kArmorLineBytes * 2) {
  AppendText(std::string("-----BEGIN ") + ArmorTitle(kind_) + "-----\n");
  if (!version.empty()) AppendText("Version: " + OneLine(version) + "\n");
  // The empty line ends the armor headers; it is needed even without a version.
  AppendText("\n");
}

ArmorSink::~ArmorSink() { ScrubMemory(pending_, sizeof(pending_)); }

// Does not advance textLength_; the caller does, once it knows what it wrote. The pointer holds
// only until the next call, which may move text_.
char* ArmorSink::Room(std::size_t length) {
  if (text_.size() - textLength_ < length) text_.resize(textLength_ + length);
  return reinterpret_cast<char*>(text_.data() + textLength_);
}

void ArmorSink::AppendText(const std::string& text) {
  std::memcpy(Room(text.size()), text.data(), text.size());
  textLength_ += text.size();
}

std::size_t ArmorSink::Encode(const std::uint8_t* data, std::size_t length, char* out) const {
  if (keyMaterial_) {
    std::size_t consumed = 0;
    return Botan::base64_encode(out, data, length, consumed, true);
  }
  OpenPgp::Radix64Encode(data, length, out);
  return OpenPgp::Radix64Length(length);
}

void ArmorSink::EncodeLine(const std::uint8_t* data, std::size_t length) {
  char* out = Room(OpenPgp::Radix64Length(length) + 1);
  const std::size_t written = Encode(data, length, out);
  out[written] = '\n';
  textLength_ += written + 1;
  // A line starts with at most 65535 characters held and adds 65, and 65600 still fits the initial
  // 65632, so streaming lines does not regrow text_.
  if (textLength_ >= kArmorTextFlush) FlushText();
}

void ArmorSink::FlushText() {
  next_.Write(text_.data(), textLength_);
  textLength_ = 0;
}

void ArmorSink::Write(const std::uint8_t* data, std::size_t length) {
  if (length == 0) return;  // data may then be null
  // Taken over the raw bytes before they are split, so the checksum does not depend on how the
  // caller divides its writes.
  crc_ = OpenPgp::UpdateCrc24(crc_, data, length);
  // With 40 bytes pending, a write of 100 gives 8 to complete that line, encodes 48 directly and
  // leaves 44 pending.
  if (pendingLength_ > 0) {
    const std::size_t taken = std::min(length, kArmorLineBytes - pendingLength_);
    std::memcpy(pending_ + pendingLength_, data, taken);
    pendingLength_ += taken;
    data += taken;
    length -= taken;
    // Falling through here would reset pendingLength_ to 0 and lose the partial line.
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
  // High byte first; three bytes make exactly four characters, without padding.
  const std::uint8_t crc[3] = {static_cast<std::uint8_t>(crc_ >> 16), static_cast<std::uint8_t>(crc_ >> 8),
                               static_cast<std::uint8_t>(crc_)};
  char* out = Room(6);
  out[0] = '=';
  textLength_ += Encode(crc, sizeof(crc), out + 1) + 1;
  AppendText("\n");
  AppendText(std::string("-----END ") + ArmorTitle(kind_) + "-----\n");
  // The text must go out before the commit, since a committed FileSink refuses further writes.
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
