/*
 * Filters an OpenPGP message while it is being read, checking the order of its outer packets and
 * replacing session-key packets for hidden recipients with one copy per candidate key ID. Read
 * serves queued bytes first, then the current body straight from the source, and only then asks
 * Next for a further header or partial length. Facts about recipients and session keys gather
 * along the way. Order errors surface as they are met, but only ReadToEnd can tell that the
 * message is complete.
 */
#include "engine/messages/OuterPackets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/openpgp/PacketTags.h"

namespace TarnwickEngine::Decryption {
namespace {

using namespace OpenPgp;  // the packet tags

// A session-key packet is held whole only up to this size (far above any
// real one); a larger one is passed on as it is.
constexpr std::uint64_t kMaxHeldPacket = 8192;
// Version 3 session-key packet: version, key ID, algorithm, values.
constexpr std::size_t kKeyIdAt = 1;
constexpr std::size_t kAlgorithmAt = 9;
constexpr std::size_t kDrainSize = std::size_t{64} << 10;
// Each copy of a hidden recipient costs the reader a key unlock; beyond
// this many hidden packets (no real message has more) they pass as they are.
constexpr std::size_t kMaxHiddenPackets = 8;

bool IsSessionKey(std::uint8_t tag) { return tag == kTagEncryptedSessionKey || tag == kTagSymmetricSessionKey; }
bool IsEncrypted(std::uint8_t tag) {
  return tag == kTagSymmetricData || tag == kTagIntegrityProtectedData || tag == kTagAeadData;
}
bool IsData(std::uint8_t tag) { return tag == kTagCompressedData || tag == kTagLiteralData; }

// Writes the shortest of the one, two and five octet length forms. A length of 524 leaves 332
// after subtracting 192, giving the octets 193 and 76.
void PutNewFormatHeader(std::vector<std::uint8_t>& out, std::uint8_t tag, std::size_t length) {
  out.push_back(static_cast<std::uint8_t>(0xC0 | tag));
  if (length < 192) {
    out.push_back(static_cast<std::uint8_t>(length));
  } else if (length < 8384) {
    out.push_back(static_cast<std::uint8_t>(((length - 192) >> 8) + 192));
    out.push_back(static_cast<std::uint8_t>((length - 192) & 0xFF));
  } else {
    out.push_back(0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
  }
}

}  // namespace

// Steps the packet order by one tag; a refusal is final because Broken is never left. Markers are
// accepted without changing the state.
bool MessageGrammar::Accept(std::uint8_t tag) {
  if (state_ == State::Broken) return false;
  if (tag == kTagMarker) return true;
  const bool beforeData = state_ == State::Start || state_ == State::Signatures || state_ == State::SessionKeys;
  if (state_ == State::Start && tag == kTagOnePassSignature) {
    ++onePass_;
    return true;
  }
  // Signatures placed before the data are taken only when no one-pass packet came first, so the
  // two signing forms cannot mix.
  if (((state_ == State::Start && onePass_ == 0) || state_ == State::Signatures) && tag == kTagSignature) {
    state_ = State::Signatures;
    return true;
  }
  if (beforeData && IsSessionKey(tag)) {
    state_ = State::SessionKeys;
    return true;
  }
  // Once a session key has been seen only encrypted data may follow; a literal or compressed
  // packet there breaks the message.
  if ((beforeData && IsEncrypted(tag)) || (beforeData && state_ != State::SessionKeys && IsData(tag))) {
    state_ = State::Data;
    return true;
  }
  // Each one-pass packet allows one closing signature: after two of them, a third trailing
  // signature is refused.
  if (state_ == State::Data && tag == kTagSignature && closing_ < onePass_) {
    ++closing_;
    return true;
  }
  state_ = State::Broken;
  return false;
}

bool MessageGrammar::Complete() const { return state_ == State::Data && closing_ == onePass_; }

OuterPackets::OuterPackets(ReadFunction read, Candidates candidates)
    : source_(std::move(read)), candidates_(std::move(candidates)) {}

void OuterPackets::Queue(const std::uint8_t* bytes, std::size_t length) {
  // Storage is reclaimed only once everything queued has been given out, so unread bytes are never
  // dropped.
  if (queuedAt_ == queued_.size()) {
    queued_.clear();
    queuedAt_ = 0;
  }
  queued_.insert(queued_.end(), bytes, bytes + length);
}

// Continues a partial body. Its length octets are queued as read, so the reader sees the same
// chunking; input that ends here is a failure, since a partial chunk must be followed by another
// length.
bool OuterPackets::NextChunk() {
  std::vector<std::uint8_t> octets;
  auto read = [&](std::uint8_t& octet) {
    if (!source_.ReadByte(octet)) return false;
    octets.push_back(octet);
    return true;
  };
  std::uint8_t first = 0;
  if (!read(first) || !OpenPgp::ReadNewFormatLength(read, first, bodyLeft_, morePartsFollow_)) {
    failed_ = true;
    return false;
  }
  Queue(octets.data(), octets.size());
  return true;
}

// False means either a clean end or a failure; ended_ and failed_ tell which.
bool OuterPackets::NextPacket() {
  if (source_.AtEnd()) {
    ended_ = true;
    return false;
  }
  std::vector<std::uint8_t> header;
  auto read = [&](std::uint8_t& octet) {
    if (!source_.ReadByte(octet)) return false;
    header.push_back(octet);
    return true;
  };
  PacketHeader parsed;
  if (!OpenPgp::ReadPacketHeader(read, parsed) || !grammar_.Accept(parsed.tag)) {
    failed_ = true;
    return false;
  }
  // The grammar admits no session key after encrypted data, so the list is final from here on.
  if (IsEncrypted(parsed.tag)) sessionKeys_.complete = true;
  if (parsed.tag == kTagSymmetricSessionKey) ++sessionKeys_.others;
  if (parsed.tag == kTagMarker) {
    // A marker holds "PGP" and nothing else; GnuPG refuses one of any other
    // length, as it would be a way to hide bytes after a message.
    std::array<std::uint8_t, 3> body{};
    if (parsed.partial || parsed.toEndOfInput || parsed.length != body.size() ||
        source_.Read(body.data(), body.size()) != body.size() || std::memcmp(body.data(), "PGP", body.size()) != 0) {
      failed_ = true;
      return false;
    }
    Queue(header.data(), header.size());
    Queue(body.data(), body.size());
    return true;
  }
  // Holding needs a known length within the limit and a candidate function; otherwise the body
  // streams through and the packet is merely counted in others.
  const bool held = parsed.tag == kTagEncryptedSessionKey && !parsed.partial && !parsed.toEndOfInput &&
                    parsed.length <= kMaxHeldPacket && candidates_;
  if (!held) {
    if (parsed.tag == kTagEncryptedSessionKey) ++sessionKeys_.others;
    Queue(header.data(), header.size());
    bodyLeft_ = parsed.length;
    morePartsFollow_ = parsed.partial;
    toEndOfInput_ = parsed.toEndOfInput;
    return true;
  }
  std::vector<std::uint8_t> body(static_cast<std::size_t>(parsed.length));
  if (source_.Read(body.data(), body.size()) != body.size()) {
    failed_ = true;
    return false;
  }
  // The size test comes first so that the version, the eight key ID octets and the algorithm octet
  // can all be read.
  const bool hidden = body.size() > kAlgorithmAt && body[0] == 3 &&
                      std::all_of(body.begin() + kKeyIdAt, body.begin() + kAlgorithmAt, [](std::uint8_t octet) {
                        return octet == 0;
                      });
  const bool known = body.size() > kAlgorithmAt && body[0] == 3;
  KeyId named{};
  if (known) {
    std::copy(body.begin() + kKeyIdAt, body.begin() + kAlgorithmAt, named.begin());
    recipients_.push_back(named);
  } else {
    ++sessionKeys_.others;
  }
  std::vector<KeyId> ids;
  if (hidden) {
    hidden_ = true;
    if (++hiddenPackets_ <= kMaxHiddenPackets) ids = candidates_(body[kAlgorithmAt]);
  }
  // The body is recorded with its original key ID, next to the IDs to try: the candidates if there
  // are any, else the ID it names.
  if (known) sessionKeys_.publicKey.push_back({body, ids.empty() ? std::vector<KeyId>{named} : ids});
  // Only a hidden recipient can have candidates, so named ones leave byte for byte as they came.
  if (ids.empty()) {
    Queue(header.data(), header.size());
    Queue(body.data(), body.size());
    return true;
  }
  // Three candidates for a 268-octet body queue three packets of 271 octets, 813 in all, differing
  // only in the key ID.
  std::vector<std::uint8_t> copies;
  for (const KeyId& id : ids) {
    PutNewFormatHeader(copies, kTagEncryptedSessionKey, body.size());
    // Taken after the header is written, so the key ID offset counts from the start of this copy's
    // body.
    const std::size_t at = copies.size();
    copies.insert(copies.end(), body.begin(), body.end());
    std::copy(id.begin(), id.end(), copies.begin() + static_cast<std::ptrdiff_t>(at + kKeyIdAt));
  }
  Queue(copies.data(), copies.size());
  return true;
}

// A pending partial chunk goes first, or its length octet would be parsed as a packet header.
bool OuterPackets::Next() { return morePartsFollow_ ? NextChunk() : NextPacket(); }

// True with a count of zero is the end of the message. On false, the count may still cover bytes
// delivered before the failure.
bool OuterPackets::Read(std::uint8_t* out, std::size_t length, std::size_t* read) noexcept {
  *read = 0;
  try {
    while (*read < length && !failed_) {
      // Queued headers precede the body still in the source, so they must be emptied first to keep
      // the byte order.
      if (queuedAt_ < queued_.size()) {
        const std::size_t given = std::min(length - *read, queued_.size() - queuedAt_);
        std::memcpy(out + *read, queued_.data() + queuedAt_, given);
        queuedAt_ += given;
        *read += given;
        continue;
      }
      if (bodyLeft_ > 0 || toEndOfInput_) {
        const std::size_t want =
            toEndOfInput_ ? length - *read : static_cast<std::size_t>(std::min<std::uint64_t>(bodyLeft_, length - *read));
        const std::size_t got = source_.Read(out + *read, want);
        *read += got;
        // A body of indeterminate length has no count to reduce; it ends with the source.
        if (!toEndOfInput_) bodyLeft_ -= got;
        if (got < want) {
          // The input ended: well inside a packet of indeterminate length,
          // badly inside any other.
          ended_ = true;
          failed_ = !toEndOfInput_;
          break;
        }
        continue;
      }
      if (ended_ || !Next()) break;
    }
  } catch (...) {
    // Exceptions from the source, the candidate function or an allocation stop here, as this
    // function is noexcept.
    failed_ = true;
  }
  return !failed_;
}

// Discards the rest through Read, so the remaining packets pass the same checks even if the reader
// stopped early.
bool OuterPackets::ReadToEnd() noexcept {
  try {
    std::vector<std::uint8_t> drain(kDrainSize);
    std::size_t got = 0;
    do {
      if (!Read(drain.data(), drain.size(), &got)) return false;
    } while (got > 0);
  } catch (...) {
    return false;
  }
  // A clean end is not enough: input without a data packet, or lacking a closing signature, also
  // gives false.
  return ended_ && !failed_ && grammar_.Complete();
}

}  // namespace TarnwickEngine::Decryption
