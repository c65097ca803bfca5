#include "engine/keys/KeyImportPackets.h"

#include <span>
#include <string_view>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/openpgp/ArmoredBlocks.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine::KeyImport {
namespace {

using Buffer = Botan::secure_vector<std::uint8_t>;

// Where in a transferable key the packets have got to; each part may only
// follow the ones before it, as RNP reads them.
enum class Part { NoKey, DirectSignatures, UserIDs, SubKeys };

bool IsPrimary(std::uint8_t tag) { return tag == OpenPgp::kTagPublicKey || tag == OpenPgp::kTagSecretKey; }
bool IsSubKey(std::uint8_t tag) { return tag == OpenPgp::kTagPublicSubkey || tag == OpenPgp::kTagSecretSubkey; }

// The part a packet of this tag puts the key in; false where it may not stand.
bool Advance(Part& part, std::uint8_t tag) {
  if (IsPrimary(tag)) {
    part = Part::DirectSignatures;
    return true;
  }
  if (part == Part::NoKey) return false;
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

Buffer CheckedPackets(std::span<const std::uint8_t> data) {
  Buffer packets;
  packets.reserve(data.size());
  OpenPgp::Reader reader(data);
  Part part = Part::NoKey;
  while (reader.Remaining() > 0) {
    const std::size_t start = reader.Position();
    std::uint8_t tag = 0;
    std::size_t length = 0;
    Check(OpenPgp::ReadPacketHeader(reader, tag, length) && reader.Skip(length), kPGPError_NotKeyData);
    if (tag == OpenPgp::kTagMarker) continue;
    Check(Advance(part, tag), kPGPError_NotKeyData);
    const std::span<const std::uint8_t> packet = reader.Span(start, reader.Position());
    packets.insert(packets.end(), packet.begin(), packet.end());
  }
  Check(part != Part::NoKey, kPGPError_NotKeyData);
  return packets;
}

}  // namespace

Buffer KeyPackets(const std::uint8_t* data, std::size_t length) {
  Check(data != nullptr && length > 0, kPGPError_EmptyInput);
  const std::span<const std::uint8_t> input(data, length);
  if ((data[0] & 0x80) != 0) return CheckedPackets(input);
  const auto decoded = OpenPgp::DecodeArmoredBlocks(std::string_view(reinterpret_cast<const char*>(data), length));
  Check(decoded.has_value(), kPGPError_NotKeyData);
  return CheckedPackets(*decoded);
}

}  // namespace TarnwickEngine::KeyImport
