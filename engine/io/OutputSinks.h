// Where the bytes an operation produces go. Nothing reaches the caller until
// Commit(): a sink dropped without it leaves no trace of what it was given.
//
// - FileSink writes to a file of mode 0600 that has no name until Commit puts
//   it at the target in one step (Platform::PendingFile: an unnamed file where
//   the file system allows one, otherwise a hidden one with a random name
//   beside the target), so the target is written whole or not at all, an
//   existing file survives a failed call untouched, and a process killed
//   meanwhile leaves no partial file. The target must not be a directory.
// - BufferSink gathers the bytes in wiped memory, refuses to grow past the
//   caller's maximum (kPGPError_OutputTooLarge), and on Commit hands the
//   caller a data block (freed with PGPFreeData) and its length.
// - ArmorSink is a stage in front of another sink that writes ASCII armor
//   (RFC 4880, section 6) as the bytes stream through it; messages,
//   signatures and exported keys all take this one way to armor. Key
//   blocks are encoded in constant time (Botan's base64), the rest through
//   tables (OpenPgp::Radix64Encode).
#pragma once

#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/core/Option.h"
#include "platform/PendingFile.h"

namespace TarnwickEngine::Io {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Throws EngineError when the bytes cannot be taken.
  virtual void Write(const std::uint8_t* data, std::size_t length) = 0;
  virtual void Commit() = 0;

 protected:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
};

class FileSink final : public OutputSink {
 public:
  // Creates the pending file; kPGPError_FileWriteFailed when it cannot be
  // made or the target is a directory.
  explicit FileSink(std::string target);

  void Write(const std::uint8_t* data, std::size_t length) override;
  void Commit() override;

 private:
  void Flush();

  Platform::PendingFile file_;
  bool committed_ = false;
  Botan::secure_vector<std::uint8_t> buffer_;
  std::size_t buffered_ = 0;
};

class BufferSink final : public OutputSink {
 public:
  // Clears the caller's block address and length at once, so a failed call
  // leaves them empty.
  explicit BufferSink(const OutputBufferTarget& target);

  void Write(const std::uint8_t* data, std::size_t length) override;
  void Commit() override;

 private:
  OutputBufferTarget target_;
  Botan::secure_vector<std::uint8_t> bytes_;
};

// The armored block's title: a message, a detached signature, exported keys.
enum class ArmorKind { Message, Signature, PublicKeyBlock, PrivateKeyBlock };

class ArmorSink final : public OutputSink {
 public:
  // version: the banner of the "Version: " header, empty for none. Control
  // characters in it become spaces, so it stays one header line.
  ArmorSink(OutputSink& next, ArmorKind kind, const std::string& version);
  ~ArmorSink() override;

  void Write(const std::uint8_t* data, std::size_t length) override;
  // Writes the last line, the checksum and the END line, then commits next.
  void Commit() override;

 private:
  // Where the next length characters of text go.
  char* Room(std::size_t length);
  void AppendText(const std::string& text);
  // The base64 of the bytes to out; the characters written.
  std::size_t Encode(const std::uint8_t* data, std::size_t length, char* out) const;
  void EncodeLine(const std::uint8_t* data, std::size_t length);
  void FlushText();

  OutputSink& next_;
  ArmorKind kind_;
  bool keyMaterial_;
  std::uint32_t crc_;
  std::uint8_t pending_[48];  // bytes of the line being filled
  std::size_t pendingLength_ = 0;
  Botan::secure_vector<std::uint8_t> text_;  // armored text not yet passed on: its first textLength_ bytes
  std::size_t textLength_ = 0;
};

// What an output option names: the caller's allocated-buffer target or a file's path.
using OutputSpec = std::variant<OutputBufferTarget, std::string>;

// The sink an output option names, behind an armor stage when asked.
class OutputChain {
 public:
  OutputChain(const OutputSpec& spec, std::optional<ArmorKind> armor, const std::string& version);

  // Where the operation writes.
  OutputSink& Entry() noexcept { return armor_ ? static_cast<OutputSink&>(*armor_) : *sink_; }
  void Commit() { Entry().Commit(); }

 private:
  std::unique_ptr<OutputSink> sink_;
  std::unique_ptr<ArmorSink> armor_;  // declared last, so dropped before the sink it writes to
};

}  // namespace TarnwickEngine::Io
