/*
 * Cuts OpenPGP data into views and builds the octets a certification is hashed over. SplitPackets
 * yields packet bodies, ReadSignature takes a signature's body apart, and FindHashed searches the
 * subpackets it kept. The spans in the results point into the caller's buffer, which must outlive
 * them; the hash input is a buffer of its own.
 */
#include "engine/keys/SignaturePackets.h"

#include <stdexcept>

#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PacketHeaders.h"
#include "engine/openpgp/SignatureWriter.h"

namespace TarnwickEngine::SignaturePackets {
namespace {

using OpenPgp::Reader;

// The next count octets as a view; the reader stays where it was when they
// are not all there.
bool Take(Reader& reader, std::size_t count, std::span<const std::uint8_t>& out) {
  const std::size_t start = reader.Position();
  if (!reader.Skip(count)) return false;
  out = reader.Span(start, reader.Position());
  return true;
}

// The subpackets of one area (section 5.2.3.1).
bool ReadSubpackets(std::span<const std::uint8_t> area, std::vector<Subpacket>& out) {
  Reader reader(area);
  auto read = [&reader](std::uint8_t& octet) { return reader.ReadU8(octet); };
  while (reader.Remaining() > 0) {
    std::uint8_t first = 0;
    if (!read(first)) return false;
    std::uint64_t length = 0;
    bool partial = false;
    // Subpacket lengths are the new-format body lengths, without partial ones.
    if (first == 255 || first < 224) {
      if (!OpenPgp::ReadNewFormatLength(read, first, length, partial) || partial) return false;
    } else {
      return false;
    }
    std::span<const std::uint8_t> bytes;
    // The length counts the type octet, so zero would leave no bytes[0] to read below.
    if (length == 0 || !Take(reader, static_cast<std::size_t>(length), bytes)) return false;
    // The top bit is the critical flag: 0x99 gives type 25 and critical true.
    out.push_back(Subpacket{static_cast<std::uint8_t>(bytes[0] & 0x7F), (bytes[0] & 0x80) != 0, bytes.subspan(1)});
  }
  return true;
}

}  // namespace

// Appends without clearing, so a reused vector has to be emptied first. Empty data gives true and
// no packets; after false, the packets before the broken one remain.
bool SplitPackets(std::span<const std::uint8_t> data, std::vector<Packet>& packets) {
  Reader reader(data);
  while (reader.Remaining() > 0) {
    const std::size_t start = reader.Position();
    std::uint8_t tag = 0;
    std::size_t length = 0;
    std::span<const std::uint8_t> body;
    // The reader's header refuses partial and indeterminate lengths and one
    // that runs past the end.
    if (!OpenPgp::ReadPacketHeader(reader, tag, length) || !Take(reader, length, body)) return false;
    packets.push_back(Packet{tag, reader.Span(start, reader.Position()), body});
  }
  return true;
}

bool ReadSignature(std::span<const std::uint8_t> body, SignatureFields& fields) {
  Reader reader(body);
  std::uint8_t version = 0;
  std::uint16_t hashedLength = 0;
  std::span<const std::uint8_t> hashedArea;
  if (!reader.ReadU8(version) || version != 4 || !reader.ReadU8(fields.type) ||
      !reader.ReadU8(fields.publicKeyAlgorithm) || !reader.ReadU8(fields.hashAlgorithm) ||
      !reader.ReadU16(hashedLength) || !Take(reader, hashedLength, hashedArea)) {
    return false;
  }
  std::uint16_t unhashedLength = 0;
  // The unhashed area only has to fit: the signature does not cover it, so nothing is taken from
  // it.
  if (!reader.ReadU16(unhashedLength) || !reader.Skip(unhashedLength)) return false;
  fields.hashed.clear();
  if (!ReadSubpackets(hashedArea, fields.hashed)) return false;
  fields.creationTime = 0;
  if (const Subpacket* created = FindHashed(fields, kSubCreationTime); created != nullptr && created->data.size() == 4) {
    Reader(created->data).ReadU32(fields.creationTime);
  }
  return true;
}

// The pointer goes into fields.hashed and is void once that vector changes.
const Subpacket* FindHashed(const SignatureFields& fields, std::uint8_t type) {
  const Subpacket* found = nullptr;
  for (const Subpacket& subpacket : fields.hashed) {
    if (subpacket.type == type) found = &subpacket;
  }
  return found;
}

Bytes CertificationHashInput(std::span<const std::uint8_t> publicKeyBody, std::span<const std::uint8_t> userID,
                             std::span<const std::uint8_t> signatureHead) {
  // The hashed framing holds the key's length in two octets and the user ID's in four: a key body
  // of 65535 octets passes, 65536 throws.
  if (publicKeyBody.size() > 0xFFFF || userID.size() > 0xFFFFFFFFu) throw std::length_error("key too long");
  Bytes input;
  // The framing takes 14 of the 16 spare octets: 3 before the key, 5 before the user ID, 6 for the
  // trailer.
  input.reserve(publicKeyBody.size() + userID.size() + signatureHead.size() + 16);
  OpenPgp::PutKeyForHash(input, publicKeyBody);
  OpenPgp::PutUserIdForHash(input, userID);
  OpenPgp::PutBytes(input, signatureHead);
  // The trailer counts the head alone, not the key and user ID. A verifier hashes the same octets
  // in this order, so a change here makes the signatures fail.
  OpenPgp::PutSignatureTrailer(input, signatureHead.size());
  return input;
}

}  // namespace TarnwickEngine::SignaturePackets
