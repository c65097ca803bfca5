/*
 * Turns the body of an unencrypted version 4 OpenPGP secret-key packet into a signer backed by
 * Botan, and builds signature packets from what the signer returns. Parse reads the public fields,
 * then the secret ones with their checksum, confirms that both halves belong together, and runs
 * the costlier key checks unless the caller asked for consistency alone. Passed checks are
 * remembered for the whole process, keyed by a hash of the public body and guarded by a mutex.
 * Sign hashes its input and hands the digest to SignDigest; SignaturePacketOf then joins the
 * resulting MPIs and leading digest octets to a head the caller supplies.
 */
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
#include <string_view>
#include <utility>

#include "engine/core/Diagnostics.h"
#include "engine/openpgp/EllipticCurves.h"
#include "engine/openpgp/HashAlgorithms.h"
#include "engine/openpgp/PublicKeyAlgorithms.h"
#include "engine/openpgp/SignatureSubpackets.h"
#include "engine/openpgp/SignatureWriter.h"

namespace TarnwickEngine {
namespace {

using OpenPgp::kPublicKeyDsa;
using OpenPgp::kPublicKeyEcdsa;
using OpenPgp::kPublicKeyEdDsa;
using OpenPgp::kPublicKeyRsa;
using OpenPgp::kPublicKeyRsaSignOnly;
// Bounds that keep the work on odd key material modest.
constexpr std::size_t kMaxBits = 16384;

// The curves ECDSA signs on here, NIST's, each with the hash of its size.
const OpenPgp::EllipticCurve* EcdsaCurve(std::span<const std::uint8_t> oid) {
  // A curve the table knows but this list lacks gives null just like an unknown OID, and Parse
  // then refuses the key.
  const OpenPgp::EllipticCurve* curve = OpenPgp::FindEllipticCurve(oid);
  if (curve == nullptr) return nullptr;
  const std::string_view name = curve->botanName;
  return name == "secp256r1" || name == "secp384r1" || name == "secp521r1" ? curve : nullptr;
}

std::int32_t EcdsaHash(const OpenPgp::EllipticCurve& curve) {
  // P-256 has 32 field octets and gets SHA-256, P-384 has 48 and gets SHA-384, P-521 has 66 and
  // gets SHA-512.
  if (curve.fieldBytes <= 32) return OpenPgp::kHashSha256;
  return curve.fieldBytes <= 48 ? OpenPgp::kHashSha384 : OpenPgp::kHashSha512;
}

// Reads the fields of a key packet body.
class Fields {
 public:
  // Only a view: the spans handed out point into the caller's packet body and must not outlive it.
  // After a failed read the position may already have moved past a length, so callers give up
  // instead of retrying.
  explicit Fields(std::span<const std::uint8_t> data) : data_(data) {}
  bool Octet(std::uint8_t& value) {
    if (at_ >= data_.size()) return false;
    value = data_[at_++];
    return true;
  }
  bool Skip(std::size_t count) {
    // Compared with what is left, since at_ + count could overflow. The subtraction cannot wrap
    // because at_ never passes the end.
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
    // Rounds the bit count up to whole octets: a length of 01 01 is 257 bits, so 33 octets follow.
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
    // OpenPGP reserves the lengths 0 and 0xFF for curve OIDs, so neither can introduce a real one.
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
  // Thrown during Parse this ends as a null signer; thrown from NewHash it reaches the caller.
  if (hash == nullptr) throw std::invalid_argument("hash");
  return hash->botanName;
}

SecretKeySigner::Result WithLeft16(std::span<const std::uint8_t> digest) {
  // OpenPGP signatures carry the first two digest octets in the clear, as a quick mismatch test
  // for verifiers, so a shorter digest cannot be used.
  if (digest.size() < 2) throw std::invalid_argument("digest");
  SecretKeySigner::Result result;
  result.left16[0] = digest[0];
  result.left16[1] = digest[1];
  return result;
}

// Signs with the Botan key it owns: sign(key, digest, rng) gives the
// signature's MPIs.
template <typename Key, typename Signing>
class BotanSigner final : public SecretKeySigner {
 public:
  // The public body is copied because the span points into the packet being parsed, which the
  // signer may outlive.
  BotanSigner(std::uint8_t algorithm, std::int32_t hash, std::span<const std::uint8_t> publicBody,
              std::unique_ptr<Key> key, Signing sign)
      : SecretKeySigner(algorithm, static_cast<std::uint8_t>(hash), {publicBody.begin(), publicBody.end()}),
        key_(std::move(key)),
        sign_(std::move(sign)) {}

  // The digest is signed as given, so it must come from the hash this signer names. The random
  // generator is made per call and is not part of the signer's state.
  Result SignDigest(std::span<const std::uint8_t> digest) const override {
    Result result = WithLeft16(digest);
    Botan::System_RNG rng;
    result.mpis = sign_(*key_, digest, rng);
    return result;
  }

 private:
  std::unique_ptr<Key> key_;
  Signing sign_;
};

template <typename Key, typename Signing>
std::unique_ptr<SecretKeySigner> MakeSigner(std::uint8_t algorithm, std::int32_t hash,
                                            std::span<const std::uint8_t> publicBody, std::unique_ptr<Key> key,
                                            Signing sign) {
  return std::make_unique<BotanSigner<Key, Signing>>(algorithm, hash, publicBody, std::move(key), std::move(sign));
}

// For MakeSigner: Botan's signature of the digest with that padding, cut
// into `values` MPIs of one length. RSA's one (PKCS #1 v1.5 over the
// digest's DigestInfo), ECDSA's r and s (Botan cutting the digest to the
// group order's size), EdDSA's R and S over the digest (the legacy OpenPGP form).
auto BotanSignature(std::string padding, std::size_t values) {
  return [padding = std::move(padding), values](const Botan::Private_Key& key, std::span<const std::uint8_t> digest,
                                                Botan::RandomNumberGenerator& rng) {
    // IEEE_1363 makes Botan return the values as fixed-width halves instead of a DER structure,
    // which is what allows the even split below.
    Botan::PK_Signer signer(key, rng, padding, Botan::IEEE_1363);
    // With the raw paddings Botan does not hash again, so the "message" is the finished digest.
    // With "Pure", EdDSA treats the digest as its message and does its own hashing inside.
    const std::vector<std::uint8_t> signature = signer.sign_message(digest.data(), digest.size(), rng);
    // An empty signature would pass the remainder test and produce no MPIs, so it is refused
    // separately.
    if (signature.empty() || signature.size() % values != 0) throw std::runtime_error("signature size");
    const std::size_t each = signature.size() / values;
    OpenPgp::Bytes mpis;
    // A P-256 signature of 64 octets with two values gives steps of 32: r from octets 0 to 31, s
    // from 32 to 63. For RSA the single step covers the whole signature.
    for (std::size_t at = 0; at < signature.size(); at += each) {
      OpenPgp::PutMpi(mpis, Botan::BigInt(signature.data() + at, each));
    }
    return mpis;
  };
}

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
    // The key of the memory is the entire public body, creation time included, so the same numbers
    // under another creation time are checked separately.
    const Digest digest = DigestOf(publicBody);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (passed_.count(digest) != 0) return true;
    }
    // Runs without the lock, so a slow check does not hold up other keys. Two threads may
    // therefore check the same key at once; both then insert the same digest, which the set keeps
    // once. The count goes up before the outcome is known, so it includes failures but not
    // remembered keys.
    checks_.Add();
    // A failure is not remembered: the same bad key is checked again next time.
    if (!checks()) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    // At 4096 entries the whole set is emptied before the insert, which bounds memory without
    // tracking age. The price is one repeated check for each forgotten key that returns.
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
  // Usage 0 means the secret values are stored unencrypted; a protected key has another value here
  // and is refused.
  if (!fields.Octet(usage) || usage != 0) return false;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = fields.Position();
    std::span<const std::uint8_t> value;
    if (!fields.Mpi(value)) return false;
    // The checksum covers the two length octets of each MPI as well as its magnitude, hence the
    // span from start. The MPI 00 09 01 FF adds 0 + 9 + 1 + 255 = 265.
    for (const std::uint8_t octet : fields.Span(start, fields.Position())) sum += octet;
    values.emplace_back(value.begin(), value.end());
  }
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (!fields.Octet(high) || !fields.Octet(low)) return false;
  // The sum is kept modulo 65536, and nothing may follow the checksum, so a body with trailing
  // octets is refused too.
  return ((std::uint32_t{high} << 8) | low) == (sum & 0xFFFF) && fields.Remaining() == 0;
}

Botan::BigInt Number(const Botan::secure_vector<std::uint8_t>& value) {
  // Reads the octets as big-endian; an MPI of zero bits becomes 0, which callers must expect.
  return Botan::BigInt(value.data(), value.size());
}

// The public values pass RNP's checks (remembered, see CheckedMaterial),
// besides the secret's consistency the caller has already checked.
template <typename Checks>
bool MaterialHolds(SecretKeySigner::Check check, std::span<const std::uint8_t> publicBody, Checks&& checks) {
  // A consistency check stops before the memory, so it neither counts as a check nor marks the key
  // as passed.
  return check == SecretKeySigner::Check::Consistency || CheckedMaterial::Instance().Holds(publicBody, checks);
}

std::unique_ptr<SecretKeySigner> Parse(std::span<const std::uint8_t> body, SecretKeySigner::Check check) {
  Fields fields(body);
  std::uint8_t version = 0;
  std::uint8_t algorithm = 0;
  // The four skipped octets are the creation time. The reads depend on the left-to-right order of
  // the || chain.
  if (!fields.Octet(version) || version != 4 || !fields.Skip(4) || !fields.Octet(algorithm)) return nullptr;
  std::vector<Botan::secure_vector<std::uint8_t>> secret;
  Botan::System_RNG rng;
  switch (algorithm) {
    case kPublicKeyRsa:
    case kPublicKeyRsaSignOnly: {
      Botan::BigInt n, e;
      if (!fields.Mpi(n) || !fields.Mpi(e)) return nullptr;
      // Must be taken before the secret values are read, while the position still marks the end of
      // the public part. Both the memory of passed checks and the signer receive exactly these
      // octets.
      const auto publicBody = fields.Span(0, fields.Position());
      if (!ReadSecretValues(fields, 4, secret)) return nullptr;  // d, p, q, u
      const Botan::BigInt p = Number(secret[1]);
      const Botan::BigInt q = Number(secret[2]);
      if (p * q != n) return nullptr;
      // The fourth secret value, u, counts towards the checksum but is not handed on; Botan works
      // out its own CRT values from p and q.
      auto key = std::make_unique<Botan::RSA_PrivateKey>(p, q, e, Number(secret[0]), n);
      // n has one factoring into two primes: once p and q passed, any later
      // secret with p q = n has the same ones.
      if (!MaterialHolds(check, publicBody, [&] {
            // The false argument selects Botan's quicker tests over its strong ones.
            return Botan::RSA_PublicKey(n, e).check_key(rng, false) && key->check_key(rng, false);
          })) {
        return nullptr;
      }
      // "Raw" tells Botan that the input is already hashed, while the name after it selects the
      // DigestInfo prefix placed before the digest.
      return MakeSigner(algorithm, OpenPgp::kHashSha256, publicBody, std::move(key),
                        BotanSignature(std::string("EMSA3(Raw,") + BotanHash(OpenPgp::kHashSha256) + ")", 1));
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
      // Ties the secret to the public value in both check modes, before the memory is consulted,
      // so a remembered public body cannot vouch for a different x.
      if (group.power_g_p(x) != y) return nullptr;
      // The group and y; with y = g^x that is all Botan's check of the secret adds.
      if (!MaterialHolds(check, publicBody,
                         [&] { return x > 1 && Botan::DSA_PublicKey(group, y).check_key(rng, false); })) {
        return nullptr;
      }
      auto key = std::make_unique<Botan::DSA_PrivateKey>(rng, group, x);
      // A plain function serves here in place of the BotanSignature lambda, since BotanSigner only
      // needs something callable with key, digest and generator.
      return MakeSigner(algorithm, OpenPgp::kHashSha256, publicBody, std::move(key), &OpenPgp::DsaSignatureMpis);
    }
    case kPublicKeyEcdsa: {
      std::span<const std::uint8_t> oid;
      std::span<const std::uint8_t> point;
      if (!fields.Oid(oid) || !fields.Mpi(point)) return nullptr;
      const OpenPgp::EllipticCurve* curve = EcdsaCurve(oid);
      if (curve == nullptr) return nullptr;
      const auto publicBody = fields.Span(0, fields.Position());
      if (!ReadSecretValues(fields, 1, secret)) return nullptr;  // d
      const Botan::EC_Group group(curve->botanName);
      auto key = std::make_unique<Botan::ECDSA_PrivateKey>(rng, group, Number(secret[0]));
      const Botan::PointGFp publicPoint = group.OS2ECP(point.data(), point.size());
      // Botan derived its point from d when the key was built, so equality with the packet's point
      // shows that the two halves match.
      if (key->public_point() != publicPoint) return nullptr;
      if (!MaterialHolds(check, publicBody, [&] {
            return Botan::ECDSA_PublicKey(group, publicPoint).check_key(rng, false) && key->check_key(rng, false);
          })) {
        return nullptr;
      }
      return MakeSigner(algorithm, EcdsaHash(*curve), publicBody, std::move(key), BotanSignature("Raw", 2));
    }
    case kPublicKeyEdDsa: {
      std::span<const std::uint8_t> oid;
      std::span<const std::uint8_t> point;
      // The point is the prefix 0x40 followed by the 32-octet key. As 0x40 has seven significant
      // bits, the MPI states 7 + 256 = 263 bits, which rounds up to 33 octets.
      if (!fields.Oid(oid) || !std::equal(oid.begin(), oid.end(), OpenPgp::kEd25519Oid.begin(), OpenPgp::kEd25519Oid.end()) ||
          !fields.Mpi(point) || point.size() != 33 || point[0] != 0x40) {
        return nullptr;
      }
      const auto publicBody = fields.Span(0, fields.Position());
      if (!ReadSecretValues(fields, 1, secret) || secret[0].size() > 32) return nullptr;  // the seed
      // An MPI drops leading zero octets but the seed needs exactly 32, so the zeros are put back
      // in front: a 31-octet value gets one. The size test above keeps this subtraction from
      // wrapping.
      Botan::secure_vector<std::uint8_t> seed(32 - secret[0].size(), 0);
      seed.insert(seed.end(), secret[0].begin(), secret[0].end());
      auto key = std::make_unique<Botan::Ed25519_PrivateKey>(seed);
      const std::vector<std::uint8_t> derived = key->get_public_key();
      // Starts one octet in, because the derived key lacks the 0x40 prefix.
      if (!std::equal(derived.begin(), derived.end(), point.begin() + 1, point.end())) return nullptr;
      if (!MaterialHolds(check, publicBody, [&] { return key->check_key(rng, false); })) return nullptr;
      return MakeSigner(algorithm, OpenPgp::kHashSha256, publicBody, std::move(key), BotanSignature("Pure", 2));
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::size_t KeyMaterialCheckCount() noexcept { return CheckedMaterial::Instance().Checks(); }

std::unique_ptr<Botan::HashFunction> SecretKeySigner::NewHash() const {
  // Lets a caller hash its data in pieces and pass the result to SignDigest; Sign does the same in
  // one step.
  return Botan::HashFunction::create_or_throw(BotanHash(HashAlgorithm()));
}

SecretKeySigner::Result SecretKeySigner::Sign(std::span<const std::uint8_t> hashInput) const {
  const auto hash = NewHash();
  hash->update(hashInput.data(), hashInput.size());
  const Botan::secure_vector<std::uint8_t> digest = hash->final();
  return SignDigest(digest);
}

OpenPgp::Bytes SignaturePacketOf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> issuerKeyID,
                                 const SecretKeySigner::Result& signature) {
  OpenPgp::Bytes unhashed;
  // The issuer goes into the unhashed area, which the signature does not cover, so adding it after
  // signing leaves the signature valid.
  OpenPgp::PutSubpacket(unhashed, OpenPgp::kSubIssuer, issuerKeyID);
  return OpenPgp::SignaturePacket(head, unhashed, signature.left16, signature.mpis);
}

std::unique_ptr<SecretKeySigner> SecretKeySigner::FromSecretKeyPacket(std::span<const std::uint8_t> body, Check check) {
  try {
    // Running out of memory says nothing about the key, so it is passed on and not reported as a
    // refused key. Its handler has to come first because bad_alloc derives from std::exception.
    return Parse(body, check);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;  // values Botan refuses (a point off the curve, a group that is no group)
  }
}

}  // namespace TarnwickEngine
