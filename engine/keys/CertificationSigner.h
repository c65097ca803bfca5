// Signs certifications with a primary key's secret, read from its unprotected
// v4 secret-key packet (RSA, DSA, ECDSA on the NIST curves, Ed25519), with
// Botan. The secret lives in Botan's key objects and goes with the signer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace TarnwickEngine {

class CertificationSigner {
 public:
  // Null when the packet is not an unprotected v4 secret key of an algorithm
  // the signer knows, or its values do not add up.
  static std::unique_ptr<CertificationSigner> FromSecretKeyPacket(std::span<const std::uint8_t> body);
  virtual ~CertificationSigner() = default;

  std::uint8_t PublicKeyAlgorithm() const noexcept { return algorithm_; }
  // The hash it signs with: SHA-256, or the size of an ECDSA curve.
  std::uint8_t HashAlgorithm() const noexcept { return hash_; }
  // The public-key packet body, as a certification hashes it.
  const std::vector<std::uint8_t>& PublicBody() const noexcept { return publicBody_; }

  // The hash's left 16 bits and the signature's MPIs over the input.
  struct Result {
    std::uint8_t left16[2]{};
    std::vector<std::uint8_t> mpis;
  };
  virtual Result Sign(std::span<const std::uint8_t> hashInput) const = 0;

 protected:
  CertificationSigner(std::uint8_t algorithm, std::uint8_t hash, std::vector<std::uint8_t> publicBody)
      : algorithm_(algorithm), hash_(hash), publicBody_(std::move(publicBody)) {}

 private:
  std::uint8_t algorithm_;
  std::uint8_t hash_;
  std::vector<std::uint8_t> publicBody_;
};

}  // namespace TarnwickEngine
