// The shape of key and signature packet bodies, checked as far as RNP would
// refuse a malformed one (and print why): versions, algorithms, the MPIs and
// curve of a key's public part, a signature's subpacket areas and MPIs.
// What RNP reads with a warning, or refuses only for what a packet means, is
// left to it.
#pragma once

#include <cstdint>
#include <span>

namespace TarnwickEngine::KeyImport {

// A key or subkey packet's body; for a secret one the public part, the usage
// octet and, unprotected, the secret MPIs and their checksum (a protected
// secret is only read with its passphrase).
bool KeyBodyReadable(bool secret, std::span<const std::uint8_t> body);

// A signature packet's body: v4 in full; v2 and v3 are left to RNP.
bool SignatureBodyReadable(std::span<const std::uint8_t> body);

}  // namespace TarnwickEngine::KeyImport
