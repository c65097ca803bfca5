#include "engine/messages/InputForm.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/openpgp/PacketHeaders.h"
#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine::Messages {
namespace {

// RNP looks this far into text input for an armor line.
constexpr std::size_t kArmorSearchLength = 1024;
constexpr std::string_view kArmorLine = "-----BEGIN PGP ";
constexpr std::string_view kMessageArmor = "MESSAGE-----";
constexpr std::string_view kClearSigned = "-----BEGIN PGP SIGNED MESSAGE-----";
constexpr std::string_view kKeyArmor[] = {"PUBLIC KEY BLOCK-----", "PRIVATE KEY BLOCK-----", "SECRET KEY BLOCK-----"};
// A packet header: a tag octet and a length of up to five octets.
constexpr std::size_t kLongestHeader = 6;

// The tag of a packet header's first octet, of either format.
std::uint8_t TagOf(std::uint8_t octet) { return (octet & 0x40) != 0 ? octet & 0x3F : (octet >> 2) & 0x0F; }

// The packets RNP takes as the first of binary input (a message, a
// detached signature): session keys, signatures, data, a marker.
bool StartsMessage(std::uint8_t octet) {
  using namespace OpenPgp;
  switch (TagOf(octet)) {
    case kTagEncryptedSessionKey:
    case kTagSignature:
    case kTagSymmetricSessionKey:
    case kTagOnePassSignature:
    case kTagCompressedData:
    case kTagSymmetricData:
    case kTagMarker:
    case kTagLiteralData:
    case kTagIntegrityProtectedData:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputForm FormOf(Io::InputSource& input) {
  const std::span<const std::uint8_t> start = input.Peek(kArmorSearchLength);
  if (!start.empty() && (start[0] & 0x80) != 0) return InputForm::Binary;
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  const std::size_t at = text.find(kArmorLine);
  if (at == std::string_view::npos) return InputForm::Other;
  return text.substr(at + kArmorLine.size(), kMessageArmor.size()) == kMessageArmor ? InputForm::ArmoredMessage
                                                                                    : InputForm::Other;
}

bool HoldsNoOpenPgp(Io::InputSource& input) {
  const std::span<const std::uint8_t> start = input.Peek(kArmorSearchLength);
  if (start.empty()) return false;
  if ((start[0] & 0x80) != 0) return !StartsMessage(start[0]);
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  const std::size_t at = text.find(kArmorLine);
  if (at == std::string_view::npos) return true;
  // RNP reads the first armored block: keys there are never a message or a
  // signature, unless the text is clear-signed (RNP looks for that first).
  const std::string_view kind = text.substr(at + kArmorLine.size());
  const bool keys = std::any_of(std::begin(kKeyArmor), std::end(kKeyArmor),
                                [&](std::string_view block) { return kind.substr(0, block.size()) == block; });
  return keys && text.find(kClearSigned) == std::string_view::npos;
}

bool HoldsNoSignature(Io::InputSource& input) {
  const std::span<const std::uint8_t> start = input.Peek(1);
  if (start.empty() || (start[0] & 0x80) == 0) return false;
  const std::uint8_t tag = TagOf(start[0]);
  return tag != OpenPgp::kTagSignature && tag != OpenPgp::kTagMarker && tag != OpenPgp::kTagCompressedData;
}

bool CutShort(Io::InputSource& input) {
  const std::optional<std::uint64_t> size = input.KnownSize();
  if (!size) return false;
  const std::span<const std::uint8_t> start = input.Peek(kLongestHeader);
  std::size_t at = 0;
  const auto read = [&](std::uint8_t& octet) {
    if (at >= start.size()) return false;
    octet = start[at++];
    return true;
  };
  // A malformed header is left to the readers, which say so.
  OpenPgp::PacketHeader header;
  if (!OpenPgp::ReadPacketHeader(read, header) || header.toEndOfInput) return false;
  if (header.length > *size - at) return true;
  // A part is followed by more: the input must not end with it.
  return header.partial && header.length == *size - at;
}

Decryption::ReadFunction PacketReader(Io::InputSource& input, bool armored,
                                      std::unique_ptr<Decryption::ArmorReader>& armor) {
  Decryption::ReadFunction read = [&input](std::uint8_t* out, std::size_t length) {
    return input.ReadBytes(out, length);
  };
  if (!armored) return read;
  armor = std::make_unique<Decryption::ArmorReader>(std::move(read));
  return [reader = armor.get()](std::uint8_t* out, std::size_t length) { return reader->Read(out, length); };
}

}  // namespace TarnwickEngine::Messages
