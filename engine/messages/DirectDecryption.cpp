#include "engine/messages/DirectDecryption.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include <rnp/rnp_err.h>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Diagnostics.h"
#include "engine/messages/InputForm.h"
#include "engine/messages/SessionKeys.h"
#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine {
namespace {
DiagnosticCount bulkDecryptions;
DiagnosticCount engineLiteralData;
std::atomic<bool> engineLiteralDataEnabled{true};
}  // namespace

std::size_t BulkDecryptionCount() noexcept { return bulkDecryptions.Value(); }
std::size_t EngineLiteralDataCount() noexcept { return engineLiteralData.Value(); }
void EnableEngineLiteralData(bool enabled) noexcept {
  engineLiteralDataEnabled.store(enabled, std::memory_order_relaxed);
}

namespace Messages {
namespace {

using Decryption::ByteSource;
using Decryption::PacketBody;
using Decryption::PacketHeader;
using OpenPgp::kTagEncryptedSessionKey;
using OpenPgp::kTagIntegrityProtectedData;
using OpenPgp::kTagMarker;

// Bounds on what is read before the encrypted data: far above what real
// messages carry, and small enough to read into memory.
constexpr std::size_t kMaxSessionKeyPackets = 256;
constexpr std::uint64_t kMaxSessionKeyPacketLength = 8192;

// The session key packets before the encrypted data, and the data's header;
// none when the message is not of that form.
std::optional<std::vector<EncryptedSessionKey>> ReadSessionKeyPackets(ByteSource& source, PacketHeader& data) {
  std::vector<EncryptedSessionKey> packets;
  for (std::size_t count = 0; count <= kMaxSessionKeyPackets; ++count) {
    PacketHeader header;
    if (!Decryption::ReadPacketHeader(source, header)) return std::nullopt;
    if (header.tag == kTagIntegrityProtectedData) {
      data = header;
      return packets;
    }
    if (header.tag != kTagEncryptedSessionKey && header.tag != kTagMarker) return std::nullopt;
    if (header.partial || header.toEndOfInput || header.length > kMaxSessionKeyPacketLength) return std::nullopt;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(header.length));
    if (source.Read(body.data(), body.size()) != body.size()) return std::nullopt;
    if (header.tag == kTagMarker) continue;
    // Packets of a kind this path does not open are left
    // to RNP, should none of the others open.
    if (auto packet = ParseEncryptedSessionKey(body)) packets.push_back(std::move(*packet));
  }
  return std::nullopt;
}

}  // namespace

DirectDecryption::DirectDecryption(MessageInput& input, bool armored)
    : input_(input), source_(std::make_unique<ByteSource>(PacketReader(input, armored, armor_))) {}

DirectDecryption::~DirectDecryption() = default;

std::unique_ptr<DirectDecryption> DirectDecryption::Open(MessageInput& input, OperationKeyring& ring) {
  try {
    const InputForm form = FormOf(input);
    if (form == InputForm::Other) return nullptr;
    std::unique_ptr<DirectDecryption> self(new DirectDecryption(input, form == InputForm::ArmoredMessage));
    PacketHeader dataHeader;
    const auto packets = ReadSessionKeyPackets(*self->source_, dataHeader);
    if (!packets || packets->empty()) return nullptr;
    self->body_ = std::make_unique<PacketBody>(*self->source_, dataHeader);
    // The start of the data tells which of the session keys opened is the
    // message's (a hidden recipient may open to several).
    std::vector<std::uint8_t> start(Decryption::IntegrityProtectedData::kQuickCheckLength);
    start.resize(self->body_->Read(start.data(), start.size()));
    if (input.Failure() != 0) return nullptr;
    self->body_->PutBack(start);
    for (const EncryptedSessionKey& packet : *packets) {
      for (const Decryption::SessionKey& sessionKey : RecoverSessionKeys(packet, ring)) {
        if (!Decryption::IntegrityProtectedData::QuickCheck(start, sessionKey)) continue;
        Decryption::IntegrityProtectedData::Reading reading;
        reading.sourceFailed = [raw = self.get()] { return raw->SourceFailed(); };
        self->data_ = Decryption::IntegrityProtectedData::Open(*self->body_, sessionKey, std::move(reading));
        if (self->data_ == nullptr || input.Failure() != 0) return nullptr;
        bulkDecryptions.Add();
        return self;
      }
    }
  } catch (const std::exception&) {
    // Whatever stopped this path, RNP's decryption reads the message anew.
  }
  return nullptr;
}

bool DirectDecryption::ReadPlaintext(void* context, void* buffer, std::size_t length, std::size_t* read) {
  auto& self = *static_cast<DirectDecryption*>(context);
  auto* const out = static_cast<std::uint8_t*>(buffer);
  // What was read to look for literal data comes first.
  const std::size_t given = std::min(length, self.start_.size() - self.startGiven_);
  if (given > 0) {
    std::memcpy(out, self.start_.data() + self.startGiven_, given);
    self.startGiven_ += given;
    *read = given;
    return true;
  }
  return self.ReadData(out, length, read);
}

bool DirectDecryption::ReadData(std::uint8_t* out, std::size_t length, std::size_t* read) {
  *read = 0;
  try {
    ReadAhead();
    if (relay_->Deliver() == 0 && data_->Read(out, length, read)) return true;
  } catch (...) {
    // The observer's call failed; the data stops as for a cancel.
  }
  *read = 0;
  Stop();
  return false;
}

bool DirectDecryption::WritesLiteralData() {
  if (literalLooked_) return literal_ != nullptr;
  literalLooked_ = true;
  if (!engineLiteralDataEnabled.load(std::memory_order_relaxed)) return false;
  literal_ = Decryption::LiteralData::Open(
      [this](std::uint8_t* out, std::size_t length, std::size_t* read) { return ReadData(out, length, read); },
      start_);
  if (literal_ != nullptr) engineLiteralData.Add();
  return literal_ != nullptr;
}

rnp_result_t DirectDecryption::WriteLiteralData(MessageOutput& output) {
  using Outcome = Decryption::LiteralData::Outcome;
  const Outcome outcome =
      literal_->WriteBody([&output](const std::uint8_t* data, std::size_t length) { return output.Put(data, length); });
  switch (outcome) {
    case Outcome::Written: return RNP_SUCCESS;
    case Outcome::OutputFailed: return RNP_ERROR_WRITE;
    case Outcome::Malformed:
    case Outcome::SourceFailed: break;
  }
  // RNP fails a read of its data so.
  return RNP_ERROR_GENERIC;
}

void DirectDecryption::ReadAhead() {
  // From the first read on, the input is read ahead by the pool.
  if (!relay_) relay_.emplace(input_);
}

bool DirectDecryption::ReadToEnd() {
  ReadAhead();
  const bool whole = data_->ReadToEnd();
  if (relay_) relay_->Finish();
  // Nothing may follow the encrypted data: not a second message, not a byte.
  return whole && source_->AtEnd() && (armor_ == nullptr || armor_->ReadToEnd()) && input_.Failure() == 0;
}

bool DirectDecryption::EndsAfterData() {
  data_->Stop();
  return source_->AtEnd() && (armor_ == nullptr || armor_->ReadToEnd()) && input_.Failure() == 0;
}

void DirectDecryption::Stop() noexcept {
  data_->Stop();
  try {
    if (relay_) relay_->Finish();
  } catch (...) {
    // The observer's call failed; the call reports its own failure.
  }
}

rnp_input_t DirectDecryption::Plaintext() {
  if (plaintext_ == nullptr) {
    rnp_input_t raw = nullptr;
    Rnp::Require(rnp_input_from_callback(&raw, &DirectDecryption::ReadPlaintext, nullptr, this),
                 kPGPError_OutOfMemory);
    plaintext_.reset(raw);
  }
  return plaintext_.get();
}

}  // namespace Messages
}  // namespace TarnwickEngine
