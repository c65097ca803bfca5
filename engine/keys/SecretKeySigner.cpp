#include "engine/keys/SecretKeySigner.h"

#include <botan/bigint.h>
#include <botan/dl_group.h>
#include <botan/dsa.h>
#include <botan/ec_group.h>
#include <botan/ecdsa.h>
#include <botan/ed25519.h>
#include <botan/hash.h>
#include <botan/pubkey.h>
#include <botan/rsa.h>
#include <botan/system_rng.h>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/Diagnostics.h"
#include "engine/keys/SignaturePackets.h"
#include "engine/openpgp/HashAlgorithms.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"

namespace TarnwickEngine {
namespace {

using OpenPgp::kPublicKeyDsa;
using OpenPgp::kPublicKeyEcdsa;
using OpenPgp::kPublicKeyEdDsa;
using OpenPgp::kPublicKeyRsa;
using OpenPgp::kPublicKeyRsaSignOnly;
// Bounds that keep the work on odd key material modest.
constexpr std::size_t kMaxBits = 16384;

struct Curve {
  std::vector<std::uint8_t> oid;  // DER content octets, as the key packet holds them
  const char* botanName;
  std::int32_t hash;
};

const Curve* FindCurve(std::span<const std::uint8_t> oid) {
  static const Curve kCurves[] = {
      {{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, "secp256r1", OpenPgp::kHashSha256},
      {{0x2B, 0x81, 0x04, 0x00, 0x22}, "secp384r1", OpenPgp::kHashSha384},
      {{0x2B, 0x81, 0x04, 0x00, 0x23}, "secp521r1", OpenPgp::kHashSha512},
  };
  for (const Curve& curve : kCurves) {
    if (std::equal(curve.oid.begin(), curve.oid.end(), oid.begin(), oid.end())) return &curve;
  }
  return nullptr;
}

constexpr std::array<std::uint8_t, 9> kEd25519Oid{0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01};

// Reads the fields of a key packet body.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> data) : data_(data) {}
  bool Octet(std::uint8_t& value) {
    if (at_ >= data_.size()) return false;
    value = data_[at_++];
    return true;
  }
  bool Skip(std::size_t count) {
    if (count > data_.size() - at_) return false;
    at_ += count;
    return true;
  }
  // An MPI's magnitude (its bit count must fit its octets).
  bool Mpi(std::span<const std::uint8_t>& value) {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (!Octet(high) || !Octet(low)) return false;
    const std::size_t bits = (std::size_t{high} << 8) | low;
    if (bits > kMaxBits) return false;
    const std::size_t octets = (bits + 7) / 8;
    if (octets > data_.size() - at_) return false;
    value = data_.subspan(at_, octets);
    at_ += octets;
    return true;
  }
  bool Mpi(Botan::BigInt& value) {
    std::span<const std::uint8_t> bytes;
    if (!Mpi(bytes)) return false;
    value = Botan::BigInt(bytes.data(), bytes.size());
    return true;
  }
  bool Oid(std::span<const std::uint8_t>& oid) {
    std::uint8_t length = 0;
    if (!Octet(length) || length == 0 || length == 0xFF || length > data_.size() - at_) return false;
    oid = data_.subspan(at_, length);
    at_ += length;
    return true;
  }
  std::size_t Position() const { return at_; }
  std::size_t Remaining() const { return data_.size() - at_; }
  std::span<const std::uint8_t> Span(std::size_t from, std::size_t to) const { return data_.subspan(from, to - from); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

const char* BotanHash(std::int32_t number) {
  const OpenPgp::HashAlgorithm* hash = OpenPgp::FindHashAlgorithm(number);
  if (hash == nullptr) throw std::invalid_argument("hash");
  return hash->botanName;
}

SecretKeySigner::Result WithLeft16(std::span<const std::uint8_t> digest) {
  if (digest.size() < 2) throw std::invalid_argument("digest");
  SecretKeySigner::Result result;
  result.left16[0] = digest[0];
  result.left16[1] = digest[1];
  return result;
}

// RSA (PKCS #1 v1.5 over the digest's DigestInfo), DSA and ECDSA (r and s,
// Botan cutting the digest to the group order's size).
class PkSigner final : public SecretKeySigner {
 public:
  PkSigner(std::uint8_t algorithm, std::int32_t hash, std::vector<std::uint8_t> publicBody,
           std::unique_ptr<Botan::Private_Key> key, bool pairOfValues)
      : SecretKeySigner(algorithm, static_cast<std::uint8_t>(hash), std::move(publicBody)),
        key_(std::move(key)),
        pairOfValues_(pairOfValues) {}

  Result SignDigest(std::span<const std::uint8_t> digest) const override {
    Result result = WithLeft16(digest);
    Botan::System_RNG rng;
    const std::string padding = pairOfValues_ ? "Raw" : std::string("EMSA3(Raw,") + BotanHash(HashAlgorithm()) + ")";
    Botan::PK_Signer signer(*key_, rng, padding, Botan::IEEE_1363);
    const std::vector<std::uint8_t> signature = signer.sign_message(digest.data(), digest.size(), rng);
    if (!pairOfValues_) {
      SignaturePackets::PutMpi(result.mpis, signature);
    } else {
      const std::size_t half = signature.size() / 2;
      SignaturePackets::PutMpi(result.mpis, std::span(signature).first(half));
      SignaturePackets::PutMpi(result.mpis, std::span(signature).subspan(half));
    }
    return result;
  }

 private:
  std::unique_ptr<Botan::Private_Key> key_;
  bool pairOfValues_;
};

// EdDSA signs the digest (the legacy OpenPGP form), R and S as MPIs.
class Ed25519Signer final : public SecretKeySigner {
 public:
  Ed25519Signer(std::vector<std::uint8_t> publicBody, std::unique_ptr<Botan::Ed25519_PrivateKey> key)
      : SecretKeySigner(kPublicKeyEdDsa, OpenPgp::kHashSha256, std::move(publicBody)), key_(std::move(key)) {}

  Result SignDigest(std::span<const std::uint8_t> digest) const override {
    Result result = WithLeft16(digest);
    Botan::System_RNG rng;
    Botan::PK_Signer signer(*key_, rng, "Pure");
    const std::vector<std::uint8_t> signature = signer.sign_message(digest.data(), digest.size(), rng);
    if (signature.size() != 64) throw std::runtime_error("Ed25519 signature size");
    SignaturePackets::PutMpi(result.mpis, std::span(signature).first(32));
    SignaturePackets::PutMpi(result.mpis, std::span(signature).subspan(32));
    return result;
  }

 private:
  std::unique_ptr<Botan::Ed25519_PrivateKey> key_;
};

// Public key values that passed the full check, by the SHA-256 of their
// public-key body. Only public data; bounded, since a long-lived process may
// see many keys (forgetting means checking again, never skipping a check).
class CheckedMaterial {
 public:
  static CheckedMaterial& Instance() {
    static CheckedMaterial* instance = new CheckedMaterial;  // outlives every caller at exit
    return *instance;
  }

  template <typename Checks>
  bool Holds(std::span<const std::uint8_t> publicBody, Checks&& checks) {
    const Digest digest = DigestOf(publicBody);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (passed_.count(digest) != 0) return true;
    }
    checks_.Add();
    if (!checks()) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (passed_.size() >= kMaxRemembered) passed_.clear();
    passed_.insert(digest);
    return true;
  }

  std::size_t Checks() const noexcept { return checks_.Value(); }

 private:
  using Digest = std::array<std::uint8_t, 32>;
  static constexpr std::size_t kMaxRemembered = 4096;

  static Digest DigestOf(std::span<const std::uint8_t> publicBody) {
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(publicBody.data(), publicBody.size());
    Digest digest{};
    hash->final(digest.data());
    return digest;
  }

  std::mutex mutex_;
  std::set<Digest> passed_;
  DiagnosticCount checks_;
};

// The secret MPIs after string-to-key usage 0, and their checksum.
bool ReadSecretValues(Fields& fields, std::size_t count, std::vector<Botan::secure_vector<std::uint8_t>>& values) {
  std::uint8_t usage = 0;
  if (!fields.Octet(usage) || usage != 0) return false;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = fields.Position();
    std::span<const std::uint8_t> value;
    if (!fields.Mpi(value)) return false;
    for (const std::uint8_t octet : fields.Span(start, fields.Position())) sum += octet;
    values.emplace_back(value.begin(), value.end());
  }
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (!fields.Octet(high) || !fields.Octet(low)) return false;
  return ((std::uint32_t{high} << 8) | low) == (sum & 0xFFFF) && fields.Remaining() == 0;
}

Botan::BigInt Number(const Botan::secure_vector<std::uint8_t>& value) {
  return Botan::BigInt(value.data(), value.size());
}

// The public values pass RNP's checks (remembered, see CheckedMaterial),
// besides the secret's consistency the caller has already checked.
template <typename Checks>
bool MaterialHolds(SecretKeySigner::Check check, std::span<const std::uint8_t> publicBody, Checks&& checks) {
  return check == SecretKeySigner::Check::Consistency || CheckedMaterial::Instance().Holds(publicBody, checks);
}

std::unique_ptr<SecretKeySigner> Parse(std::span<const std::uint8_t> body, SecretKeySigner::Check check) {
  Fields fields(body);
  std::uint8_t version = 0;
  std::uint8_t algorithm = 0;
  if (!fields.Octet(version) || version != 4 || !fields.Skip(4) || !fields.Octet(algorithm)) return nullptr;
  std::vector<Botan::secure_vector<std::uint8_t>> secret;
  Botan::System_RNG rng;
  switch (algorithm) {
    case kPublicKeyRsa:
    case kPublicKeyRsaSignOnly: {
      Botan::BigInt n, e;
      if (!fields.Mpi(n) || !fields.Mpi(e)) return nullptr;
      const auto publicBody = fields.Span(0, fields.Position());
      if (!ReadSecretValues(fields, 4, secret)) return nullptr;  // d, p, q, u
      const Botan::BigInt p = Number(secret[1]);
      const Botan::BigInt q = Number(secret[2]);
      if (p * q != n) return nullptr;
      auto key = std::make_unique<Botan::RSA_PrivateKey>(p, q, e, Number(secret[0]), n);
      // n has one factoring into two primes: once p and q passed, any later
      // secret with p q = n has the same ones.
      if (!MaterialHolds(check, publicBody, [&] {
            return Botan::RSA_PublicKey(n, e).check_key(rng, false) && key->check_key(rng, false);
          })) {
        return nullptr;
      }
      return std::make_unique<PkSigner>(algorithm, OpenPgp::kHashSha256,
                                        std::vector<std::uint8_t>(publicBody.begin(), publicBody.end()),
                                        std::move(key), false);
    }
    case kPublicKeyDsa: {
      Botan::BigInt p, q, g, y;
      if (!fields.Mpi(p) || !fields.Mpi(q) || !fields.Mpi(g) || !fields.Mpi(y)) return nullptr;
      const auto publicBody = fields.Span(0, fields.Position());
      if (!ReadSecretValues(fields, 1, secret)) return nullptr;  // x
      // SHA-256 serves a q of up to 256 bits, every DSA size OpenPGP knows.
      if (q.bits() > 256) return nullptr;
      const Botan::BigInt x = Number(secret[0]);
      // Botan would make up a secret for x = 0.
      if (x.is_zero() || x >= q) return nullptr;
      const Botan::DL_Group group(p, q, g);
      if (group.power_g_p(x) != y) return nullptr;
      // The group and y; with y = g^x that is all Botan's check of the secret adds.
      if (!MaterialHolds(check, publicBody,
                         [&] { return x > 1 && Botan::DSA_PublicKey(group, y).check_key(rng, false); })) {
        return nullptr;
      }
      auto key = std::make_unique<Botan::DSA_PrivateKey>(rng, group, x);
      return std::make_unique<PkSigner>(algorithm, OpenPgp::kHashSha256,
                                        std::vector<std::uint8_t>(publicBody.begin(), publicBody.end()),
                                        std::move(key), true);
    }
    case kPublicKeyEcdsa: {
      std::span<const std::uint8_t> oid;
      std::span<const std::uint8_t> point;
      if (!fields.Oid(oid) || !fields.Mpi(point)) return nullptr;
      const Curve* curve = FindCurve(oid);
      if (curve == nullptr) return nullptr;
      const auto publicBody = fields.Span(0, fields.Position());
      if (!ReadSecretValues(fields, 1, secret)) return nullptr;  // d
      const Botan::EC_Group group(curve->botanName);
      auto key = std::make_unique<Botan::ECDSA_PrivateKey>(rng, group, Number(secret[0]));
      const Botan::PointGFp publicPoint = group.OS2ECP(point.data(), point.size());
      if (key->public_point() != publicPoint) return nullptr;
      if (!MaterialHolds(check, publicBody, [&] {
            return Botan::ECDSA_PublicKey(group, publicPoint).check_key(rng, false) && key->check_key(rng, false);
          })) {
        return nullptr;
      }
      return std::make_unique<PkSigner>(algorithm, curve->hash,
                                        std::vector<std::uint8_t>(publicBody.begin(), publicBody.end()),
                                        std::move(key), true);
    }
    case kPublicKeyEdDsa: {
      std::span<const std::uint8_t> oid;
      std::span<const std::uint8_t> point;
      if (!fields.Oid(oid) || !std::equal(oid.begin(), oid.end(), kEd25519Oid.begin(), kEd25519Oid.end()) ||
          !fields.Mpi(point) || point.size() != 33 || point[0] != 0x40) {
        return nullptr;
      }
      const auto publicBody = fields.Span(0, fields.Position());
      if (!ReadSecretValues(fields, 1, secret) || secret[0].size() > 32) return nullptr;  // the seed
      Botan::secure_vector<std::uint8_t> seed(32 - secret[0].size(), 0);
      seed.insert(seed.end(), secret[0].begin(), secret[0].end());
      auto key = std::make_unique<Botan::Ed25519_PrivateKey>(seed);
      const std::vector<std::uint8_t> derived = key->get_public_key();
      if (!std::equal(derived.begin(), derived.end(), point.begin() + 1, point.end())) return nullptr;
      if (!MaterialHolds(check, publicBody, [&] { return key->check_key(rng, false); })) return nullptr;
      return std::make_unique<Ed25519Signer>(std::vector<std::uint8_t>(publicBody.begin(), publicBody.end()),
                                             std::move(key));
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::size_t KeyMaterialCheckCount() noexcept { return CheckedMaterial::Instance().Checks(); }

std::unique_ptr<Botan::HashFunction> SecretKeySigner::NewHash() const {
  return Botan::HashFunction::create_or_throw(BotanHash(HashAlgorithm()));
}

SecretKeySigner::Result SecretKeySigner::Sign(std::span<const std::uint8_t> hashInput) const {
  const auto hash = NewHash();
  hash->update(hashInput.data(), hashInput.size());
  const Botan::secure_vector<std::uint8_t> digest = hash->final();
  return SignDigest(digest);
}

std::vector<std::uint8_t> SignaturePacketOf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> issuerKeyID,
                                            const SecretKeySigner::Result& signature) {
  SignaturePackets::Bytes unhashed;
  SignaturePackets::PutSubpacket(unhashed, OpenPgp::kSubIssuer, issuerKeyID);
  SignaturePackets::Bytes body(head.begin(), head.end());
  SignaturePackets::PutU16(body, static_cast<std::uint16_t>(unhashed.size()));
  body.insert(body.end(), unhashed.begin(), unhashed.end());
  body.push_back(signature.left16[0]);
  body.push_back(signature.left16[1]);
  body.insert(body.end(), signature.mpis.begin(), signature.mpis.end());
  return SignaturePackets::PacketOf(OpenPgp::kTagSignature, body);
}

std::unique_ptr<SecretKeySigner> SecretKeySigner::FromSecretKeyPacket(std::span<const std::uint8_t> body, Check check) {
  try {
    return Parse(body, check);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;  // values Botan refuses (a point off the curve, a group that is no group)
  }
}

}  // namespace TarnwickEngine
