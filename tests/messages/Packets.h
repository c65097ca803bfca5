// Packets for the bulk-decryption tests and fuzzer: framing of a body in the
// header forms the decrypting side must read, integrity protected data made
// with Botan's own CFB mode, and reading such a packet back as RNP would;
// literal and compressed data packets made with Botan's compressors or by hand.
#pragma once

#include <botan/cipher_mode.h>
#include <botan/compression.h>
#include <botan/hash.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/messages/IntegrityProtectedData.h"
#include "engine/messages/PacketStream.h"

namespace DecryptTest {

using Bytes = std::vector<std::uint8_t>;

enum class Framing {
  FiveOctetLength,   // new format, one fixed length
  PartialChunks,     // new format, partial lengths (8 KiB unless asked), then the rest
  OldFourOctet,      // old format, four-octet length (tags below 16 only)
  OldToEndOfInput,   // old format, indeterminate length (tags below 16 only)
};

inline void PutNewLength(Bytes& out, std::size_t length) {
  out.push_back(0xFF);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
}

// part: the partial length, a power of two from 512 to 2^30.
inline Bytes Frame(std::uint8_t tag, const Bytes& body, Framing framing, std::size_t part = 8192) {
  Bytes out;
  // Room for the body and its headers at once. Without it GCC 12 at -O3 takes the
  // one byte of the first push_back for the vector's size when it inlines the
  // insert after it, and warns of copies past it (-Warray-bounds,
  // -Wstringop-overread) that cannot happen; a pragma here would not reach
  // them, as GCC judges them where the whole chain is inlined into.
  out.reserve(body.size() + 6 * (body.size() / part + 1));
  switch (framing) {
    case Framing::FiveOctetLength:
      out.push_back(static_cast<std::uint8_t>(0xC0 | tag));
      PutNewLength(out, body.size());
      out.insert(out.end(), body.begin(), body.end());
      break;
    case Framing::PartialChunks: {
      out.push_back(static_cast<std::uint8_t>(0xC0 | tag));
      std::uint8_t exponent = 0;
      while ((std::size_t{1} << exponent) < part) ++exponent;
      std::size_t at = 0;
      for (; body.size() - at > part; at += part) {
        out.push_back(static_cast<std::uint8_t>(0xE0 | exponent));
        out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                   body.begin() + static_cast<std::ptrdiff_t>(at + part));
      }
      PutNewLength(out, body.size() - at);
      out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
      break;
    }
    case Framing::OldFourOctet:
      out.push_back(static_cast<std::uint8_t>(0x80 | (tag << 2) | 2));
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(body.size() >> shift));
      out.insert(out.end(), body.begin(), body.end());
      break;
    case Framing::OldToEndOfInput:
      out.push_back(static_cast<std::uint8_t>(0x80 | (tag << 2) | 3));
      out.insert(out.end(), body.begin(), body.end());
      break;
  }
  return out;
}

// Bytes that differ from one position to the next, the same on every run.
inline Bytes Pattern(std::size_t length, std::uint8_t seed) {
  Bytes out(length);
  std::uint32_t state = 0x9E3779B9u * (seed + 1u);
  for (std::uint8_t& b : out) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

inline Bytes Cut(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

inline Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A literal data packet's body: format, file name, a time, the data.
inline Bytes LiteralBody(char format, const Bytes& data, const std::string& name = "data.txt") {
  // Room for all of it at once (GCC 12 otherwise warns as in Frame).
  Bytes body;
  body.reserve(6 + name.size() + data.size());
  body.push_back(static_cast<std::uint8_t>(format));
  body.push_back(static_cast<std::uint8_t>(name.size()));
  body.insert(body.end(), name.begin(), name.end());
  for (std::uint8_t octet : {0x5F, 0x00, 0x10, 0x20}) body.push_back(octet);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

// The bytes compressed with Botan ("deflate", "zlib" or "bzip2").
inline Bytes Compressed(const std::string& algorithm, const Bytes& bytes) {
  const std::unique_ptr<Botan::Compression_Algorithm> compressor(Botan::make_compressor(algorithm));
  Botan::secure_vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
  compressor->start(6);
  compressor->finish(buffer);
  return Bytes(buffer.begin(), buffer.end());
}

// A compressed data packet: the algorithm's number, the stream.
inline Bytes CompressedPacket(std::uint8_t algorithm, const Bytes& stream, Framing framing, std::size_t part = 8192) {
  return Frame(8, Joined({Bytes{algorithm}, stream}), framing, part);
}

// Raw deflate of stored blocks, made by hand; with a damaged block, that
// block's length check does not hold (zlib: "invalid stored block lengths").
inline Bytes StoredDeflate(const Bytes& bytes, std::size_t damagedBlock = SIZE_MAX) {
  constexpr std::size_t kBlock = 65535;
  Bytes out;
  std::size_t block = 0;
  for (std::size_t at = 0; at == 0 || at < bytes.size(); at += kBlock, ++block) {
    const std::size_t length = std::min(kBlock, bytes.size() - at);
    const std::uint16_t check = static_cast<std::uint16_t>(~length ^ (block == damagedBlock ? 1 : 0));
    const Bytes header{static_cast<std::uint8_t>(at + length >= bytes.size() ? 1 : 0),
                       static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8),
                       static_cast<std::uint8_t>(check & 0xFF), static_cast<std::uint8_t>(check >> 8)};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  return out;
}

// The body of an integrity protected data packet (version 1) holding
// plaintext: prefix with its repeated last two octets, the plaintext, the
// detection code packet, all in OpenPGP CFB with a zero IV.
inline Bytes Seal(const Bytes& plaintext, const std::string& cipher, const Bytes& key) {
  auto mode = Botan::Cipher_Mode::create_or_throw(cipher + "/CFB", Botan::ENCRYPTION);
  const std::size_t block = mode->update_granularity();
  Botan::secure_vector<std::uint8_t> data;
  const Bytes prefix = Pattern(block, 7);
  data.insert(data.end(), prefix.begin(), prefix.end());
  data.push_back(prefix[block - 2]);
  data.push_back(prefix[block - 1]);
  data.insert(data.end(), plaintext.begin(), plaintext.end());
  data.push_back(0xD3);
  data.push_back(0x14);
  auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  sha1->update(data);
  const auto digest = sha1->final();
  data.insert(data.end(), digest.begin(), digest.end());
  mode->set_key(key);
  mode->start(Bytes(block, 0));
  mode->finish(data);
  Bytes body(data.size() + 1);
  body[0] = 1;  // version
  std::copy(data.begin(), data.end(), body.begin() + 1);
  return body;
}

// A byte source over bytes the test holds; from failAt on, reads give
// nothing and it has failed, as a read error leaves an input.
class Source {
 public:
  explicit Source(Bytes bytes, std::size_t failAt = SIZE_MAX)
      : bytes_(std::move(bytes)), failAt_(failAt), source_([this](std::uint8_t* out, std::size_t length) {
          const std::size_t end = std::min(bytes_.size(), failAt_);
          const std::size_t given = std::min(length, end - std::min(at_, end));
          if (given > 0) std::memcpy(out, bytes_.data() + at_, given);
          at_ += given;
          if (given < length && at_ >= failAt_) failed_ = true;
          return given;
        }) {}
  TarnwickEngine::Decryption::ByteSource& Get() { return source_; }
  bool Failed() const noexcept { return failed_; }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
  std::size_t failAt_;
  bool failed_ = false;
  TarnwickEngine::Decryption::ByteSource source_;
};

struct Outcome {
  bool opened = false;
  bool readFailed = false;
  bool whole = false;  // ReadToEnd: the detection code held
  Bytes data;
};

// Reads an integrity protected data packet through the decrypting side as
// RNP would: reads of readSize until the end, then whatever is left; on the
// given pool (null: the process's), from a source that fails at failAt.
inline Outcome Decrypt(const Bytes& packet, const TarnwickEngine::Decryption::SessionKey& key,
                       std::size_t readSize = 65536, std::shared_ptr<TarnwickEngine::WorkerPool> pool = nullptr,
                       std::size_t failAt = SIZE_MAX) {
  using namespace TarnwickEngine::Decryption;
  Source source(packet, failAt);
  Outcome outcome;
  PacketHeader header;
  if (!ReadPacketHeader(source.Get(), header) || header.tag != 18) return outcome;
  PacketBody body(source.Get(), header);
  IntegrityProtectedData::Reading reading{std::move(pool), [&source] { return source.Failed(); }};
  const auto data = IntegrityProtectedData::Open(body, key, std::move(reading));
  if (data == nullptr) return outcome;
  outcome.opened = true;
  Bytes piece(readSize);
  for (;;) {
    std::size_t got = 0;
    if (!data->Read(piece.data(), piece.size(), &got)) {
      outcome.readFailed = true;
      break;
    }
    if (got == 0) break;
    outcome.data.insert(outcome.data.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  outcome.whole = data->ReadToEnd();
  return outcome;
}

}  // namespace DecryptTest
