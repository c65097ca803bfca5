// What an import hands RNP: the key packets of the data, found and checked
// first. RNP prints its own diagnostics on the standard error for input it
// cannot read, so input it would refuse is refused here by its code before
// RNP sees it, and RNP reads binary packets only (no armor to warn about).
#pragma once

#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace TarnwickEngine::KeyImport {

// Transferable keys one after the other, split where they change between
// public and secret: RNP warns of keys of both kinds read at once.
class KeyPackets {
 public:
  // The packets of binary key data, or of the armored blocks of a key text,
  // without marker packets (which GnuPG passes over and RNP refuses). Each
  // key is a primary key packet, its signatures, user IDs and subkeys in
  // that order, trust packets anywhere after it; every length fits, and
  // the key and signature bodies have the shape KeyPacketShapes.h checks. Throws
  // kPGPError_EmptyInput for no data, kPGPError_NotKeyData for anything
  // else that is not such packets.
  KeyPackets(const std::uint8_t* data, std::size_t length);

  std::size_t Runs() const noexcept { return runEnds_.size(); }
  // The packets of the run-th run of keys of one kind.
  std::span<const std::uint8_t> Run(std::size_t run) const;

 private:
  void Add(std::span<const std::uint8_t> data);

  Botan::secure_vector<std::uint8_t> packets_;
  std::vector<std::size_t> runEnds_;
};

}  // namespace TarnwickEngine::KeyImport
