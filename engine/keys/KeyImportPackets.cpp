/*
 * Turns key data, binary or armored, into one buffer of checked OpenPGP packets, divided into runs
 * of consecutive keys that are all public or all secret. The constructor settles the encoding and
 * hands the bytes to Add, which walks them packet by packet, checks order and body, and copies
 * what it accepts. Run then cuts a run out of the buffer by the end offsets Add recorded. Input
 * that fails a check throws.
 */
#include "engine/keys/KeyImportPackets.h"

#include <string_view>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/keys/KeyPacketShapes.h"
#include "engine/openpgp/ArmoredBlocks.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine::KeyImport {
namespace {

// Where in a transferable key the packets have got to; each part may only
// follow the ones before it, as RNP reads them.
enum class Part { NoKey, DirectSignatures, UserIDs, SubKeys };

bool IsPrimary(std::uint8_t tag) { return tag == OpenPgp::kTagPublicKey || tag == OpenPgp::kTagSecretKey; }
bool IsSubKey(std::uint8_t tag) { return tag == OpenPgp::kTagPublicSubkey || tag == OpenPgp::kTagSecretSubkey; }

// The part a packet of this tag puts the key in; false where it may not stand.
bool Advance(Part& part, std::uint8_t tag) {
  // A primary key may stand anywhere: it ends the key before it and starts the next.
  if (IsPrimary(tag)) {
    part = Part::DirectSignatures;
    return true;
  }
  if (part == Part::NoKey) return false;
  // These belong to whatever precedes them, so the part stays as it is.
  if (tag == OpenPgp::kTagSignature || tag == OpenPgp::kTagTrust) return true;
  if (tag == OpenPgp::kTagUserId || tag == OpenPgp::kTagUserAttribute) {
    if (part == Part::SubKeys) return false;
    part = Part::UserIDs;
    return true;
  }
  if (IsSubKey(tag)) {
    part = Part::SubKeys;
    return true;
  }
  return false;
}

bool BodyReadable(std::uint8_t tag, std::span<const std::uint8_t> body) {
  if (IsPrimary(tag) || IsSubKey(tag)) {
    return KeyBodyReadable(tag == OpenPgp::kTagSecretKey || tag == OpenPgp::kTagSecretSubkey, body);
  }
  return tag != OpenPgp::kTagSignature || SignatureBodyReadable(body);
}

}  // namespace

KeyPackets::KeyPackets(const std::uint8_t* data, std::size_t length) {
  Check(data != nullptr && length > 0, kPGPError_EmptyInput);
  // A binary packet header has its top bit set, while armor is ASCII text.
  if ((data[0] & 0x80) != 0) {
    Add({data, length});
  } else {
    const auto decoded = OpenPgp::DecodeArmoredBlocks(std::string_view(reinterpret_cast<const char*>(data), length));
    Check(decoded.has_value(), kPGPError_NotKeyData);
    Add(*decoded);
  }
  // Input of nothing but marker packets gets this far without a run.
  Check(!runEnds_.empty(), kPGPError_NotKeyData);
}

std::span<const std::uint8_t> KeyPackets::Run(std::size_t run) const {
  // With ends 300 and 800, run 1 starts at 300 and is 500 bytes long; at() throws for a run that
  // does not exist.
  const std::size_t start = run == 0 ? 0 : runEnds_.at(run - 1);
  return std::span<const std::uint8_t>(packets_).subspan(start, runEnds_.at(run) - start);
}

void KeyPackets::Add(std::span<const std::uint8_t> data) {
  packets_.reserve(data.size());
  OpenPgp::Reader reader(data);
  Part part = Part::NoKey;
  bool secret = false;
  while (reader.Remaining() > 0) {
    const std::size_t start = reader.Position();
    std::uint8_t tag = 0;
    std::size_t length = 0;
    Check(OpenPgp::ReadPacketHeader(reader, tag, length) && reader.Skip(length), kPGPError_NotKeyData);
    if (tag == OpenPgp::kTagMarker) continue;
    Check(Advance(part, tag), kPGPError_NotKeyData);
    // The reader is already past the body, so the body is the last length bytes before its
    // position.
    const std::span<const std::uint8_t> body = reader.Span(reader.Position() - length, reader.Position());
    Check(BodyReadable(tag, body), kPGPError_NotKeyData);
    if (IsPrimary(tag)) {
      const bool secretKey = tag == OpenPgp::kTagSecretKey;
      // The first key needs the empty test: a public one matches the initial value of secret and
      // would open no run.
      if (runEnds_.empty() || secretKey != secret) {
        runEnds_.push_back(packets_.size());
      }
      secret = secretKey;
    }
    const std::span<const std::uint8_t> packet = reader.Span(start, reader.Position());
    packets_.insert(packets_.end(), packet.begin(), packet.end());
    // There is a run to extend here, since Advance refuses any packet before the first primary
    // key.
    runEnds_.back() = packets_.size();
  }
}

}  // namespace TarnwickEngine::KeyImport
