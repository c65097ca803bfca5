#include "engine/openpgp/StringToKey.h"

#include <botan/hash.h>

#include <algorithm>
#include <memory>

#include "engine/openpgp/HashAlgorithms.h"

namespace TarnwickEngine::OpenPgp {
namespace {

// About this much of salt and passphrase repeated goes to the hash per update:
// large enough that the per-call cost vanishes, small enough for the cache.
constexpr std::size_t kBlockTarget = 64 * 1024;

// Feeds one hash the octet stream salt || passphrase repeated, cut at total.
void FeedRepeated(Botan::HashFunction& hash, std::span<const std::uint8_t> unit, std::uint64_t total) {
  const std::size_t repeats = std::max<std::size_t>(1, kBlockTarget / unit.size());
  Botan::secure_vector<std::uint8_t> block;
  block.reserve(repeats * unit.size());
  for (std::size_t i = 0; i < repeats; ++i) block.insert(block.end(), unit.begin(), unit.end());
  // Every block is a whole number of units, so the stream runs on unbroken.
  while (total >= block.size()) {
    hash.update(block.data(), block.size());
    total -= block.size();
  }
  hash.update(block.data(), static_cast<std::size_t>(total));
}

}  // namespace

std::optional<StringToKey> ReadStringToKey(std::span<const std::uint8_t> data, std::size_t& position) {
  std::size_t at = position;
  const auto next = [&](std::uint8_t& out) {
    if (at >= data.size()) return false;
    out = data[at++];
    return true;
  };
  StringToKey s2k;
  if (!next(s2k.type) || !next(s2k.hash)) return std::nullopt;
  if (s2k.type != kS2KSimple && s2k.type != kS2KSalted && s2k.type != kS2KIteratedSalted) return std::nullopt;
  if (s2k.type != kS2KSimple) {
    for (std::uint8_t& octet : s2k.salt) {
      if (!next(octet)) return std::nullopt;
    }
  }
  if (s2k.type == kS2KIteratedSalted && !next(s2k.codedCount)) return std::nullopt;
  position = at;
  return s2k;
}

Botan::secure_vector<std::uint8_t> EncodeStringToKey(const StringToKey& s2k) {
  Botan::secure_vector<std::uint8_t> out{s2k.type, s2k.hash};
  if (s2k.type != kS2KSimple) out.insert(out.end(), s2k.salt.begin(), s2k.salt.end());
  if (s2k.type == kS2KIteratedSalted) out.push_back(s2k.codedCount);
  return out;
}

std::optional<Botan::secure_vector<std::uint8_t>> DeriveKey(const StringToKey& s2k,
                                                            std::span<const std::uint8_t> passphrase,
                                                            std::size_t keyLength) {
  const HashAlgorithm* algorithm = FindHashAlgorithm(s2k.hash);
  if (algorithm == nullptr) return std::nullopt;
  std::unique_ptr<Botan::HashFunction> hash = Botan::HashFunction::create(algorithm->botanName);
  if (hash == nullptr) return std::nullopt;

  Botan::secure_vector<std::uint8_t> unit;
  if (s2k.type != kS2KSimple) unit.assign(s2k.salt.begin(), s2k.salt.end());
  unit.insert(unit.end(), passphrase.begin(), passphrase.end());
  // The iterated form hashes the coded count of octets, but never less than
  // one whole salt and passphrase.
  const std::uint64_t total = s2k.type == kS2KIteratedSalted
                                  ? std::max<std::uint64_t>(DecodeS2KCount(s2k.codedCount), unit.size())
                                  : unit.size();

  Botan::secure_vector<std::uint8_t> key;
  key.reserve(keyLength + hash->output_length());
  // Each further hash context starts with one more zero octet (section 3.7.1.1).
  for (std::size_t preload = 0; key.size() < keyLength; ++preload) {
    hash->clear();
    for (std::size_t i = 0; i < preload; ++i) hash->update(static_cast<std::uint8_t>(0));
    if (!unit.empty()) FeedRepeated(*hash, unit, total);
    const Botan::secure_vector<std::uint8_t> digest = hash->final();
    key.insert(key.end(), digest.begin(), digest.end());
  }
  key.resize(keyLength);
  return key;
}

}  // namespace TarnwickEngine::OpenPgp
