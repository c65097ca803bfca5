// Signs with a key's secret, read from its unprotected v4 secret-key packet
// (RSA, DSA, ECDSA on the NIST curves, Ed25519), with Botan: the engine's
// user-ID certifications and its detached signatures. The secret lives in
// Botan's key objects and goes with the signer.
#pragma once

#include <botan/hash.h>

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/openpgp/PacketEncoding.h"

namespace TarnwickEngine {

class SecretKeySigner {
 public:
  // How far FromSecretKeyPacket checks the key's values.
  enum class Check {
    // The secret belongs to the public values (n = pq, y = g^x, the point of d).
    Consistency,
    // That, and the public values pass the checks RNP makes before it signs
    // (for DSA: p and q prime, q divides p - 1, g of order q; for RSA: p and
    // q prime). Those are made once for each public key in the process: the
    // secret is checked against the public values every time, and the
    // public values that passed are remembered by their digest.
    Material,
  };

  // Null when the packet is not an unprotected v4 secret key of an algorithm
  // the signer knows, or its values do not pass the check asked for.
  static std::unique_ptr<SecretKeySigner> FromSecretKeyPacket(std::span<const std::uint8_t> body,
                                                              Check check = Check::Consistency);
  virtual ~SecretKeySigner() = default;

  std::uint8_t PublicKeyAlgorithm() const noexcept { return algorithm_; }
  // The hash it signs with: SHA-256, or the size of an ECDSA curve; the
  // choice RNP makes for these keys when asked for SHA-256.
  std::uint8_t HashAlgorithm() const noexcept { return hash_; }
  // The public-key packet body, as a certification hashes it.
  const std::vector<std::uint8_t>& PublicBody() const noexcept { return publicBody_; }

  // The hash's left 16 bits and the signature's MPIs.
  struct Result {
    std::uint8_t left16[2]{};
    OpenPgp::Bytes mpis;
  };
  // A fresh hash of HashAlgorithm(), for what is signed.
  std::unique_ptr<Botan::HashFunction> NewHash() const;
  // Over the input, hashed with HashAlgorithm().
  Result Sign(std::span<const std::uint8_t> hashInput) const;
  // Over a digest of HashAlgorithm() (a DSA or ECDSA key uses its leftmost
  // bits, as many as its group order has).
  virtual Result SignDigest(std::span<const std::uint8_t> digest) const = 0;

 protected:
  SecretKeySigner(std::uint8_t algorithm, std::uint8_t hash, std::vector<std::uint8_t> publicBody)
      : algorithm_(algorithm), hash_(hash), publicBody_(std::move(publicBody)) {}

 private:
  std::uint8_t algorithm_;
  std::uint8_t hash_;
  std::vector<std::uint8_t> publicBody_;
};

// The v4 signature packet of a signature head (OpenPgp::SignatureHead) and
// the signature over it, with the issuer's key ID as its unhashed area, as
// RNP and GnuPG write it.
OpenPgp::Bytes SignaturePacketOf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> issuerKeyID,
                                 const SecretKeySigner::Result& signature);

}  // namespace TarnwickEngine
