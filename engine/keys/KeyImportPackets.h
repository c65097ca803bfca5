// What an import hands RNP: the key packets of the data, found and checked
// first. RNP prints its own diagnostics on the standard error for input it
// cannot read, so input it would refuse is refused here by its code before
// RNP sees it, and RNP reads binary packets only (no armor to warn about).
#pragma once

#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>

namespace TarnwickEngine::KeyImport {

// The packets of binary key data, or of the armored blocks of a key text,
// without marker packets (which GnuPG passes over and RNP refuses). They
// must be transferable keys one after the other: a primary key packet, its
// signatures, user IDs and subkeys in that order, trust packets anywhere
// after it; every length fits. Throws kPGPError_EmptyInput for no data,
// kPGPError_NotKeyData for anything else that is not such packets.
Botan::secure_vector<std::uint8_t> KeyPackets(const std::uint8_t* data, std::size_t length);

}  // namespace TarnwickEngine::KeyImport
