#include "engine/openpgp/Crc24.h"

#include <array>

namespace TarnwickEngine::OpenPgp {
namespace {

// The register is kept in the top 24 bits of a word, so that the CRC works
// like any MSB-first CRC-32 and the tables shift by whole bytes.
constexpr std::uint32_t kPolynomial = 0x864CFB00;  // 0x1864CFB without its top bit, shifted up by 8

using Table = std::array<std::uint32_t, 256>;

constexpr std::array<Table, 8> MakeTables() {
  std::array<Table, 8> tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ kPolynomial : crc << 1;
    tables[0][byte] = crc;
  }
  // tables[k][b]: the register after b followed by k zero bytes.
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint32_t before = tables[k - 1][byte];
      tables[k][byte] = (before << 8) ^ tables[0][before >> 24];
    }
  }
  return tables;
}
constexpr std::array<Table, 8> kTables = MakeTables();

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace

std::uint32_t UpdateCrc24(std::uint32_t crc, const std::uint8_t* data, std::size_t length) noexcept {
  std::uint32_t reg = (crc & 0xFFFFFF) << 8;
  for (; length >= 8; data += 8, length -= 8) {
    const std::uint32_t high = reg ^ BigEndian32(data);
    const std::uint32_t low = BigEndian32(data + 4);
    reg = kTables[7][high >> 24] ^ kTables[6][(high >> 16) & 0xFF] ^ kTables[5][(high >> 8) & 0xFF] ^
          kTables[4][high & 0xFF] ^ kTables[3][low >> 24] ^ kTables[2][(low >> 16) & 0xFF] ^
          kTables[1][(low >> 8) & 0xFF] ^ kTables[0][low & 0xFF];
  }
  for (; length > 0; ++data, --length) reg = (reg << 8) ^ kTables[0][(reg >> 24) ^ *data];
  return reg >> 8;
}

}  // namespace TarnwickEngine::OpenPgp
