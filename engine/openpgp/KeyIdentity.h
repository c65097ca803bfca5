// A v4 key's fingerprint and key ID, computed from its public-key body.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace TarnwickEngine::OpenPgp {

using Fingerprint = std::array<uint8_t, 20>;
using KeyId = std::array<uint8_t, 8>;

// Appends the form of a public-key body that fingerprints and signatures
// hash: 0x99, a two-octet length, the body. Works on any byte container.
template <typename Container>
void PutKeyForHash(Container& out, std::span<const uint8_t> publicBody) {
  out.push_back(0x99);
  out.push_back(static_cast<uint8_t>(publicBody.size() >> 8));
  out.push_back(static_cast<uint8_t>(publicBody.size()));
  out.insert(out.end(), publicBody.begin(), publicBody.end());
}

// SHA-1 over PutKeyForHash(publicBody). The body must be under 64 KiB.
Fingerprint ComputeFingerprint(std::span<const uint8_t> publicBody);

// The low 64 bits of the fingerprint.
KeyId KeyIdOf(const Fingerprint& fingerprint);

}  // namespace TarnwickEngine::OpenPgp
