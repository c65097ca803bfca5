/*
 * Sorts the signatures of a detached block into those whose issuer's key cannot be found, which
 * are described from their packets alone, and the rest, which are left for RNP to verify. Read
 * parses the whole block and gives up with null as soon as one packet is not fully understood, so
 * the block then goes to RNP undivided. Otherwise RnpInput hands over the remaining packets, and
 * Events puts RNP's results back among the described ones in the block's order.
 */
#include "engine/messages/DetachedSignatureCheck.h"

#include <rnp/rnp_err.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Diagnostics.h"
#include "engine/openpgp/ArmoredBlocks.h"
#include "engine/openpgp/HashAlgorithms.h"
#include "engine/openpgp/PacketHeaders.h"
#include "engine/openpgp/PacketTags.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"
#include "engine/openpgp/SignatureSubpackets.h"

namespace TarnwickEngine {
namespace {
// Relaxed order is enough because no other data is published through this flag.
std::atomic<bool> enabled{true};
DiagnosticCount judgedCount;
}  // namespace

std::size_t EngineSignatureCheckCount() noexcept { return judgedCount.Value(); }
void EnableEngineSignatureChecks(bool on) noexcept { enabled.store(on, std::memory_order_relaxed); }

namespace Messages {
namespace {

using Bytes = std::span<const std::uint8_t>;

// A signature block is small; a larger input is RNP's to refuse.
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
constexpr std::string_view kSignatureBegin = "-----BEGIN PGP SIGNATURE-----";
constexpr std::string_view kAnyBegin = "-----BEGIN PGP ";

// What a signature packet tells about its issuer, when the engine reads all of it.
struct SignatureFacts {
  std::array<std::uint8_t, 8> keyID{};
  std::optional<std::array<std::uint8_t, 20>> fingerprint;
  std::uint32_t created = 0;
  std::int32_t hash = 0;
};

// A cursor over borrowed bytes, which must outlive it and the spans Take gives out. The position
// stays at or below the size, so the subtraction in Take cannot wrap. A failed Number16 may
// already have used one octet, so callers give up after a failure.
class Reader {
 public:
  explicit Reader(Bytes bytes) : bytes_(bytes) {}
  bool Octet(std::uint8_t& value) {
    if (at_ >= bytes_.size()) return false;
    value = bytes_[at_++];
    return true;
  }
  bool Take(std::size_t length, Bytes& out) {
    if (bytes_.size() - at_ < length) return false;
    out = bytes_.subspan(at_, length);
    at_ += length;
    return true;
  }
  bool Number16(std::size_t& value) {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (!Octet(high) || !Octet(low)) return false;
    value = (std::size_t{high} << 8) | low;
    return true;
  }
  bool AtEnd() const noexcept { return at_ == bytes_.size(); }
  std::size_t At() const noexcept { return at_; }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
};

// The caller must pass at least four bytes.
std::uint32_t BigEndian32(Bytes bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         bytes[3];
}

// Reads one subpacket area. Anything the engine does not read as RNP does
// (a repeated issuer, a creation time outside the hashed area, a critical
// subpacket it does not know) leaves the signature to RNP.
bool ReadSubpackets(Bytes area, bool hashed, SignatureFacts& facts, std::optional<std::array<std::uint8_t, 8>>& issuer,
                    bool& haveCreated) {
  // The issuer and the creation flag come from the caller and last over both areas, so a repeat is
  // noticed even when its first copy stood in the other area.
  Reader read(area);
  while (!read.AtEnd()) {
    std::uint8_t first = 0;
    read.Octet(first);
    std::size_t length = first;
    // Two-octet lengths start where one octet stops: 192, 0 gives 192, and 193, 5 gives 256 + 5 +
    // 192 = 453.
    if (first >= 192 && first < 255) {
      std::uint8_t second = 0;
      if (!read.Octet(second)) return false;
      length = ((std::size_t{first} - 192) << 8) + second + 192;
    } else if (first == 255) {
      Bytes four;
      if (!read.Take(4, four)) return false;
      length = BigEndian32(four);
    }
    Bytes body;
    // The length counts the type octet, so zero is invalid and body[0] below can be read.
    if (length == 0 || !read.Take(length, body)) return false;
    const std::uint8_t type = body[0] & 0x7F;
    const bool critical = (body[0] & 0x80) != 0;
    const Bytes value = body.subspan(1);
    switch (type) {
      case OpenPgp::kSubCreationTime:
        if (!hashed || haveCreated || value.size() != 4) return false;
        facts.created = BigEndian32(value);
        haveCreated = true;
        break;
      case OpenPgp::kSubIssuer:
        if (issuer || value.size() != 8) return false;
        issuer.emplace();
        std::copy(value.begin(), value.end(), issuer->begin());
        break;
      case OpenPgp::kSubIssuerFingerprint:
        // One octet for the key version, here 4, then the 20 bytes of the fingerprint.
        if (facts.fingerprint || value.size() != 21 || value[0] != 4) return false;
        facts.fingerprint.emplace();
        std::copy(value.begin() + 1, value.end(), facts.fingerprint->begin());
        break;
      // Named only so that a critical expiration does not fall into the default case and end the
      // parse.
      case OpenPgp::kSubSignatureExpiration:
        break;
      default:
        if (critical) return false;
        break;
    }
  }
  return true;
}

// Multiprecision integers up to the end of the body, in their shortest form.
bool ReadMpis(Reader& read, int count) {
  for (int i = 0; i < count; ++i) {
    std::size_t bits = 0;
    Bytes value;
    if (!read.Number16(bits) || bits == 0 || !read.Take((bits + 7) / 8, value)) return false;
    // The top bit announced by the count must be the highest one set. For 9 bits two bytes are
    // taken and the first must be 1; for 1023 bits the first of 128 bytes must lie between 0x40
    // and 0x7F.
    if ((value[0] >> ((bits - 1) % 8)) != 1) return false;
  }
  return read.AtEnd();
}

int MpiCount(std::uint8_t publicKeyAlgorithm) {
  switch (publicKeyAlgorithm) {
    case OpenPgp::kPublicKeyRsa:
    case OpenPgp::kPublicKeyRsaSignOnly:
      return 1;
    case OpenPgp::kPublicKeyDsa:
    case OpenPgp::kPublicKeyEcdsa:
    case OpenPgp::kPublicKeyEdDsa:
      return 2;
    default:
      // Zero marks an algorithm not read here; ReadSignature turns it down before it looks at the
      // subpackets.
      return 0;
  }
}

std::optional<SignatureFacts> ReadSignature(Bytes body) {
  Reader read(body);
  std::uint8_t version = 0;
  std::uint8_t type = 0;
  std::uint8_t publicKey = 0;
  std::uint8_t hash = 0;
  if (!read.Octet(version) || !read.Octet(type) || !read.Octet(publicKey) || !read.Octet(hash)) return std::nullopt;
  if (version != 4 || (type != OpenPgp::kSigBinaryDocument && type != OpenPgp::kSigTextDocument)) {
    return std::nullopt;
  }
  if (OpenPgp::FindHashAlgorithm(hash) == nullptr || MpiCount(publicKey) == 0) return std::nullopt;
  SignatureFacts facts;
  facts.hash = hash;
  std::optional<std::array<std::uint8_t, 8>> issuer;
  bool haveCreated = false;
  // The hashed area comes first in the packet, and only there is a creation time accepted.
  for (const bool hashed : {true, false}) {
    std::size_t length = 0;
    Bytes area;
    if (!read.Number16(length) || !read.Take(length, area)) return std::nullopt;
    if (!ReadSubpackets(area, hashed, facts, issuer, haveCreated)) return std::nullopt;
  }
  // These two octets of the digest are stepped over, not compared: nothing is verified here.
  Bytes left16;
  if (!haveCreated || !read.Take(2, left16) || !ReadMpis(read, MpiCount(publicKey))) return std::nullopt;
  // RNP names the issuer by its key ID subpacket, else by the fingerprint's end.
  if (issuer && facts.fingerprint && !std::equal(issuer->begin(), issuer->end(), facts.fingerprint->end() - 8)) {
    return std::nullopt;
  }
  if (issuer) {
    facts.keyID = *issuer;
  } else if (facts.fingerprint) {
    std::copy(facts.fingerprint->end() - 8, facts.fingerprint->end(), facts.keyID.begin());
  } else {
    return std::nullopt;
  }
  return facts;
}

// The binary packets of the block: as they are, or from its one armored block.
std::optional<std::vector<std::uint8_t>> BlockPackets(const std::vector<std::uint8_t>& input) {
  if (input.empty()) return std::nullopt;
  // A binary packet header has its top bit set, while armor starts with a dash (0x2D), which has
  // not.
  if ((input[0] & 0x80) != 0) return input;
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  // The search starts at 1 to pass over the opening line itself, so a find means a second block.
  if (!text.starts_with(kSignatureBegin) || text.find(kAnyBegin, 1) != std::string_view::npos) {
    return std::nullopt;  // one block only
  }
  const auto decoded = OpenPgp::DecodeArmoredBlocks(text);
  if (!decoded || decoded->empty()) return std::nullopt;
  return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

// True when a key the ring may draw on answers to the issuer; it is lent
// into the ring, as RNP's lookup would.
bool IssuerKnown(const SignatureFacts& facts, OperationKeyring& ring) {
  // Doubt counts as known: a signature wrongly left to RNP is still checked, while one wrongly
  // taken from it would be reported without a check.
  const auto known = [&](const char* type, Bytes id) {
    rnp_key_handle_t raw = nullptr;
    const std::string hex = Rnp::HexText(id);
    try {
      ring.LendPublic(type, hex);
    } catch (...) {
      return true;  // unsure: RNP's
    }
    if (rnp_locate_key(ring.Ffi(), type, hex.c_str(), &raw) != RNP_SUCCESS) return true;  // unsure: RNP's
    const Rnp::Key key(raw);
    return key != nullptr;
  };
  if (known("keyid", facts.keyID)) return true;
  return facts.fingerprint && known("fingerprint", *facts.fingerprint);
}

}  // namespace

// Null can come back after the input was read, so the caller must be able to rewind it, as
// DecodeMessage does.
std::unique_ptr<JudgedSignatures> JudgedSignatures::Read(Io::InputSource& input, OperationKeyring& ring) {
  if (!enabled.load(std::memory_order_relaxed)) return nullptr;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> piece{};
  for (;;) {
    const std::size_t got = input.ReadBytes(piece.data(), piece.size());
    if (got == 0) break;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    if (bytes.size() > kLargestBlock) return nullptr;
  }
  if (input.Failure() != 0) return nullptr;
  const std::optional<std::vector<std::uint8_t>> packets = BlockPackets(bytes);
  if (!packets) return nullptr;

  std::unique_ptr<JudgedSignatures> result(new JudgedSignatures());
  Reader read(*packets);
  while (!read.AtEnd()) {
    // Taken before the header is read, so that the copy for RNP holds the packet with its header.
    const std::size_t start = read.At();
    OpenPgp::PacketHeader header;
    const auto octet = [&](std::uint8_t& value) { return read.Octet(value); };
    Bytes body;
    if (!OpenPgp::ReadPacketHeader(octet, header) || header.partial || header.toEndOfInput ||
        header.tag != OpenPgp::kTagSignature || !read.Take(header.length, body)) {
      return nullptr;
    }
    const std::optional<SignatureFacts> facts = ReadSignature(body);
    if (!facts) return nullptr;
    if (IssuerKnown(*facts, ring)) {
      // An empty entry keeps this signature's place for RNP's result.
      result->judged_.emplace_back();
      result->forRnp_.insert(result->forRnp_.end(), packets->begin() + static_cast<std::ptrdiff_t>(start),
                             packets->begin() + static_cast<std::ptrdiff_t>(read.At()));
      continue;
    }
    SdkAbi::EventSignatureData data{};
    std::copy(facts->keyID.begin(), facts->keyID.end(), data.signingKeyID.bytes);
    data.creationTime = facts->created;
    data.hashAlgorithm = facts->hash;
    data.keyValidity = SdkAbi::kValidityUnknown;
    result->judged_.emplace_back(data);
  }
  const auto judged = static_cast<std::size_t>(
      std::count_if(result->judged_.begin(), result->judged_.end(), [](const auto& one) { return one.has_value(); }));
  // With every issuer known, RNP can just as well read the original block.
  if (judged == 0) return nullptr;  // nothing to spare RNP
  judgedCount.Add(judged);
  return result;
}

rnp_input_t JudgedSignatures::RnpInput() {
  if (input_ == nullptr) {
    rnp_input_t raw = nullptr;
    // RNP gets the bytes without a copy, so forRnp_ must stay unchanged for as long as the handle
    // is in use.
    Rnp::Require(rnp_input_from_memory(&raw, forRnp_.data(), forRnp_.size(), false));
    input_.reset(raw);
  }
  return input_.get();
}

std::vector<SdkAbi::EventSignatureData> JudgedSignatures::Events(
    const std::vector<SdkAbi::EventSignatureData>& fromRnp) const {
  std::vector<SdkAbi::EventSignatureData> events;
  // Results are matched by position alone. With entries empty, B, empty and RNP's results A, C,
  // the outcome is A, B, C. Should RNP return fewer, the empty entries left over are skipped;
  // surplus ones are added at the end.
  auto next = fromRnp.begin();
  for (const auto& judged : judged_) {
    if (judged) {
      events.push_back(*judged);
    } else if (next != fromRnp.end()) {
      events.push_back(*next++);
    }
  }
  events.insert(events.end(), next, fromRnp.end());
  return events;
}

}  // namespace Messages
}  // namespace TarnwickEngine
