/*
 * Collects result bytes and hands them over on Commit. A sink gets its data in order through Write
 * and then one Commit: FileSink fills a temporary file beside the target and renames it,
 * BufferSink gathers bytes and gives the caller a new block, and ArmorSink turns bytes into base64
 * text for the sink behind it. OutputChain puts these together, with the armor in front when a
 * kind is given. Without Commit the target file stays as it was and the caller's block pointer
 * stays null.
 */
#include "engine/core/messages/OutputSinks.h"

#include <botan/base64.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/core/DataBlocks.h"
#include "engine/core/EngineError.h"
#include "engine/core/ErrorCodes.h"
#include "engine/core/SecretBytes.h"

namespace TarnwickEngine::Messages {
namespace {

// Large enough that a file is written in few system calls.
constexpr std::size_t kFileBufferSize = 256 * 1024;
// A temporary name keeps at most this much of the target's name, so that it
// stays within the file system's limit on name lengths.
constexpr std::size_t kMaxNameKept = 200;

constexpr std::size_t kArmorLineBytes = 48;  // 64 characters of base64
constexpr std::size_t kArmorTextFlush = 64 * 1024;
constexpr std::uint32_t kCrc24Polynomial = 0x1864CFB;

// Each entry is the effect of eight bit shifts on one byte. For byte 1 the eighth shift gives
// 0x1000000, the polynomial is applied once, and the entry is 0x864CFB.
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

void WriteAll(int fd, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    Check(written > 0, kPGPError_FileWriteFailed);
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

void AppendText(Botan::secure_vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

std::string OneLine(std::string text) {
  // The cast keeps bytes from 0x80 up, as in UTF-8, from comparing as negative where char is
  // signed and being replaced.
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

// The value returned goes in as crc for the next piece, so data split anywhere gives the same sum
// as one call.
std::uint32_t UpdateArmorCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t length) noexcept {
  for (std::size_t index = 0; index < length; ++index) {
    crc = ((crc << 8) ^ kCrcTable[((crc >> 16) ^ data[index]) & 0xFF]) & 0xFFFFFF;
  }
  return crc;
}

// --- FileSink ----------------------------------------------------------------

FileSink::FileSink(std::string target) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  // The path needs a slash and a name after it: a bare name or a path ending in a slash is
  // refused.
  Check(slash != std::string::npos && slash + 1 < target_.size(), kPGPError_FileWriteFailed);
  struct stat status {};
  Check(::stat(target_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode), kPGPError_FileWriteFailed);

  const std::string name = target_.substr(slash + 1, kMaxNameKept);
  // For /out/a.pgp this gives /out/.a.pgp.XXXXXX. A rename cannot cross file systems, so the
  // temporary file goes into the target's own directory.
  std::string pattern = target_.substr(0, slash + 1) + "." + name + ".XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  fd_ = ::mkostemp(path.data(), O_CLOEXEC);
  Check(fd_ >= 0, kPGPError_FileWriteFailed);
  temporary_ = path.data();
  buffer_.resize(kFileBufferSize);
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileSink::Write(const std::uint8_t* data, std::size_t length) {
  Check(!committed_ && fd_ >= 0, kPGPError_InternalError);
  // With 200 KiB held, 100 KiB more does not fit in 256 KiB, so the held bytes go out first. That
  // also keeps the order when a large write below skips the buffer.
  if (buffered_ + length > buffer_.size()) Flush();
  if (length >= buffer_.size()) {
    WriteAll(fd_, data, length);
    return;
  }
  std::memcpy(buffer_.data() + buffered_, data, length);
  buffered_ += length;
}

void FileSink::Flush() {
  WriteAll(fd_, buffer_.data(), buffered_);
  buffered_ = 0;
}

void FileSink::Commit() {
  Check(!committed_ && fd_ >= 0, kPGPError_InternalError);
  Flush();
  const int fd = fd_;
  // Cleared before close, so that the destructor does not close the same number again if close
  // reports an error.
  fd_ = -1;
  Check(::close(fd) == 0, kPGPError_FileWriteFailed);
  Check(::rename(temporary_.c_str(), target_.c_str()) == 0, kPGPError_FileWriteFailed);
  committed_ = true;
}

// --- BufferSink --------------------------------------------------------------

BufferSink::BufferSink(const OutputBufferTarget& target) : target_(target) {
  Check(target_.block != nullptr);
  *target_.block = nullptr;
  if (target_.length != nullptr) *target_.length = 0;
}

void BufferSink::Write(const std::uint8_t* data, std::size_t length) {
  // The held size never passes maxSize, so the subtraction cannot wrap: with 90 of 100 bytes held,
  // 10 more fit and 11 fail.
  Check(length <= target_.maxSize - bytes_.size(), kPGPError_OutputTooLarge);
  bytes_.insert(bytes_.end(), data, data + length);
}

void BufferSink::Commit() {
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
  // Room for the longest encoding and a line break, cut afterwards to what was written: 48 bytes
  // take 65 characters, a last 10 bytes take 17.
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
  // A first write of 100 bytes gives two lines and leaves 4 pending; 50 more complete a line with
  // 44 and leave 6.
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
  // The sum goes high byte first; three bytes make exactly four base64 characters, without
  // padding.
  const std::uint8_t crc[3] = {static_cast<std::uint8_t>(crc_ >> 16), static_cast<std::uint8_t>(crc_ >> 8),
                               static_cast<std::uint8_t>(crc_)};
  AppendText(text_, "=" + Botan::base64_encode(crc, sizeof(crc)) + "\n");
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
  // ArmorSink keeps a reference to *sink_, so sink_ is made first and has to outlive the last
  // write.
  if (armor) armor_ = std::make_unique<ArmorSink>(*sink_, *armor, version);
}

}  // namespace TarnwickEngine::Messages
