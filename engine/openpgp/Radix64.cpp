#include "engine/openpgp/Radix64.h"

#include <array>
#include <cstring>

namespace TarnwickEngine::OpenPgp {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two characters for each 12 bits, so that three bytes take two lookups.
constexpr std::array<char, 2 * 4096> MakePairs() {
  std::array<char, 2 * 4096> pairs{};
  for (std::size_t twelve = 0; twelve < 4096; ++twelve) {
    pairs[2 * twelve] = kAlphabet[twelve >> 6];
    pairs[2 * twelve + 1] = kAlphabet[twelve & 0x3F];
  }
  return pairs;
}
constexpr std::array<char, 2 * 4096> kPairs = MakePairs();

// For the k-th character of a quantum: its value already in place in the
// 24 bits, or kOutside, a bit above them, for a character outside the alphabet.
constexpr std::uint32_t kOutside = 0x1000000;
constexpr std::array<std::uint32_t, 256> MakePlaced(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (auto& value : table) value = kOutside;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint32_t>(i) << shift;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kPlaced0 = MakePlaced(18);
constexpr std::array<std::uint32_t, 256> kPlaced1 = MakePlaced(12);
constexpr std::array<std::uint32_t, 256> kPlaced2 = MakePlaced(6);
constexpr std::array<std::uint32_t, 256> kPlaced3 = MakePlaced(0);

void PutQuantum(std::uint32_t quantum, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(quantum >> 16);
  out[1] = static_cast<std::uint8_t>(quantum >> 8);
  out[2] = static_cast<std::uint8_t>(quantum);
}

}  // namespace

void Radix64Encode(const std::uint8_t* data, std::size_t length, char* out) noexcept {
  for (; length >= 3; data += 3, length -= 3, out += 4) {
    const std::uint32_t bits = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
    std::memcpy(out, &kPairs[2 * (bits >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (bits & 0xFFF)], 2);
  }
  if (length == 0) return;
  const std::uint32_t bits = (std::uint32_t{data[0]} << 16) | (length == 2 ? std::uint32_t{data[1]} << 8 : 0);
  out[0] = kAlphabet[bits >> 18];
  out[1] = kAlphabet[(bits >> 12) & 0x3F];
  out[2] = length == 2 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
  out[3] = '=';
}

int Radix64Value(std::uint8_t c) noexcept {
  const std::uint32_t placed = kPlaced3[c];
  return placed == kOutside ? -1 : static_cast<int>(placed);
}

std::size_t Radix64Decoder::Decode(const std::uint8_t* text, std::size_t length, std::uint8_t* out,
                                   std::size_t* written) noexcept {
  *written = 0;
  if (padding_ > 0) return 0;
  // Counts and bits are kept in locals: a store to out could otherwise
  // change them, for all the compiler knows, and would reload them each time.
  std::size_t used = 0;
  std::size_t put = 0;
  std::uint32_t bits = bits_;
  int count = count_;
  // One character at a time up to a quantum's start, whole quanta while
  // they last, then one at a time again.
  const auto single = [&]() {
    const int value = Radix64Value(text[used]);
    if (value < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    ++used;
    if (++count == 4) {
      PutQuantum(bits, out + put);
      put += 3;
      bits = 0;
      count = 0;
    }
    return true;
  };
  while (count != 0 && used < length && single()) {
  }
  if (count == 0) {
    for (; used + 4 <= length; used += 4, put += 3) {
      const std::uint8_t* q = text + used;
      const std::uint32_t quantum = kPlaced0[q[0]] | kPlaced1[q[1]] | kPlaced2[q[2]] | kPlaced3[q[3]];
      if ((quantum & kOutside) != 0) break;
      PutQuantum(quantum, out + put);
    }
    while (used < length && single()) {
    }
  }
  bits_ = bits;
  count_ = count;
  *written = put;
  return used;
}

bool Radix64Decoder::Pad() noexcept {
  if (padding_ >= 2) return false;
  ++padding_;
  return true;
}

bool Radix64Decoder::Finish(std::uint8_t* out, std::size_t* written) noexcept {
  *written = 0;
  // Two characters give one byte, three give two.
  const bool whole = count_ != 1 && (padding_ == 0 || count_ + padding_ == 4);
  if (whole && count_ >= 2) out[(*written)++] = static_cast<std::uint8_t>(bits_ >> (count_ == 2 ? 4 : 10));
  if (whole && count_ == 3) out[(*written)++] = static_cast<std::uint8_t>(bits_ >> 2);
  bits_ = 0;
  count_ = 0;
  padding_ = 0;
  return whole;
}

std::optional<std::vector<std::uint8_t>> Radix64Decode(std::string_view text) {
  const auto* chars = reinterpret_cast<const std::uint8_t*>(text.data());
  std::vector<std::uint8_t> bytes(Radix64Decoder::MaxDecoded(text.size()));
  Radix64Decoder decoder;
  std::size_t written = 0;
  std::size_t used = decoder.Decode(chars, text.size(), bytes.data(), &written);
  for (; used < text.size(); ++used) {
    if (chars[used] != '=' || !decoder.Pad()) return std::nullopt;
  }
  std::size_t last = 0;
  if (!decoder.Finish(bytes.data() + written, &last)) return std::nullopt;
  bytes.resize(written + last);
  return bytes;
}

}  // namespace TarnwickEngine::OpenPgp
