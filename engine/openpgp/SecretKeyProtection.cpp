/*
 * Takes the passphrase protection off the secret part of v4 secret-key bodies and puts it on, one
 * body at a time or across a run of packets. ReadLayout finds where the public part ends; Unlock
 * derives the key, decrypts and checks what follows, and rebuilds the body unprotected, while
 * ProtectSecretKeyBody goes the other way with a key from DeriveProtectionKey. The packet
 * functions pass RewriteSecretPackets a callable that replaces a secret body or leaves it to be
 * copied, and that keeps counts or a failure flag between calls. They return none when packets do
 * not parse or a standard exception is thrown.
 */
#include "engine/openpgp/SecretKeyProtection.h"

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/mem_ops.h>

#include <array>
#include <exception>
#include <memory>
#include <string>

#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/SymmetricAlgorithms.h"

namespace TarnwickEngine::OpenPgp {
namespace {

using Buffer = Botan::secure_vector<std::uint8_t>;

constexpr std::size_t kSha1Length = 20;

// Where a v4 secret-key body's public part ends, and how many secret MPIs
// follow it; none for other versions and algorithms.
struct Layout {
  std::size_t publicEnd = 0;
  std::size_t secretMpis = 0;
};

// An MPI read by its bit count alone: secret values are taken as stored.
bool SkipMpi(std::span<const std::uint8_t> data, std::size_t& at) {
  // Needs at <= data.size(), or the unsigned subtraction wraps; at moves only on success, and
  // never past the end.
  if (data.size() - at < 2) return false;
  const std::size_t bits = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
  // A count of 9 takes (9 + 7) / 8 = 2 octets, so at moves by 4 with the count itself.
  const std::size_t length = (bits + 7) / 8;
  if (data.size() - at - 2 < length) return false;
  at += 2 + length;
  return true;
}

// An octet count, then that many octets (curve OIDs, ECDH's KDF parameters).
bool SkipCounted(std::span<const std::uint8_t> data, std::size_t& at) {
  if (at >= data.size()) return false;
  const std::size_t length = data[at];
  // RFC 6637 reserves the lengths 0 and 0xFF, so neither can introduce a curve OID or KDF field.
  if (length == 0 || length == 0xFF || data.size() - at - 1 < length) return false;
  at += 1 + length;
  return true;
}

std::optional<Layout> ReadLayout(std::span<const std::uint8_t> body) {
  // Version, four octets of creation time and the algorithm fill the first six octets; the key
  // material starts at offset 6.
  if (body.size() < 6 || body[0] != 4) return std::nullopt;
  std::size_t at = 6;
  std::size_t publicMpis = 0;
  // One secret MPI fits every algorithm below but RSA, which stores d, p, q and u.
  std::size_t secretMpis = 1;
  bool curve = false;
  bool kdf = false;
  switch (body[5]) {
    case 1:  // RSA
    case 2:
    case 3:
      publicMpis = 2;
      secretMpis = 4;
      break;
    case 16:  // ElGamal
    case 20:
      publicMpis = 3;
      break;
    case 17:  // DSA
      publicMpis = 4;
      break;
    case 18:  // ECDH
      curve = kdf = true;
      publicMpis = 1;
      break;
    case 19:  // ECDSA
    case 22:  // EdDSA
      curve = true;
      publicMpis = 1;
      break;
    default:
      return std::nullopt;
  }
  if (curve && !SkipCounted(body, at)) return std::nullopt;
  for (std::size_t i = 0; i < publicMpis; ++i) {
    if (!SkipMpi(body, at)) return std::nullopt;
  }
  // ECDH's KDF parameters come after the point, so this has to follow the MPI loop.
  if (kdf && !SkipCounted(body, at)) return std::nullopt;
  return Layout{at, secretMpis};
}

// True when data is exactly count MPIs.
bool AreMpis(std::span<const std::uint8_t> data, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!SkipMpi(data, at)) return false;
  }
  return at == data.size();
}

std::uint16_t Checksum(std::span<const std::uint8_t> data) {
  std::uint16_t sum = 0;
  // Wraps at 65536 as the format's two-octet sum does: 0xFFFF + 2 gives 1.
  for (const std::uint8_t octet : data) sum = static_cast<std::uint16_t>(sum + octet);
  return sum;
}

Buffer Sha1(std::span<const std::uint8_t> data) {
  const auto hash = Botan::HashFunction::create_or_throw("SHA-1");
  hash->update(data.data(), data.size());
  return hash->final();
}

void PutChecksum(Buffer& out, std::uint16_t sum) {
  out.push_back(static_cast<std::uint8_t>(sum >> 8));
  out.push_back(static_cast<std::uint8_t>(sum));
}

const SymmetricAlgorithm* CipherOf(std::uint8_t number) {
  const SymmetricAlgorithm* cipher = FindSymmetricAlgorithm(number);
  if (cipher == nullptr) return nullptr;
  // A cipher can be in the table yet absent from the Botan build; both cases come out as null.
  return Botan::BlockCipher::create(cipher->botanName) != nullptr ? cipher : nullptr;
}

// CFB over data in place, with the whole block as feedback.
bool RunCfb(const SymmetricAlgorithm& cipher, Botan::Cipher_Dir direction, std::span<const std::uint8_t> key,
            std::span<const std::uint8_t> iv, Buffer& data) {
  std::unique_ptr<Botan::Cipher_Mode> mode =
      Botan::Cipher_Mode::create(std::string(cipher.botanName) + "/CFB", direction);
  if (mode == nullptr) return false;
  mode->set_key(key.data(), key.size());
  mode->start(iv.data(), iv.size());
  // CFB keeps the length, so data holds as many octets after this as before, check included.
  mode->finish(data);
  return true;
}

// Returns before the check leave the status as Unlocked initialises it; WrongPassphrase is set
// only once decryption has run and the check has failed.
Unlocked Unlock(std::span<const std::uint8_t> body, std::span<const std::uint8_t> passphrase) {
  Unlocked result;
  const std::optional<Layout> layout = ReadLayout(body);
  if (!layout || layout->publicEnd >= body.size()) return result;
  std::size_t at = layout->publicEnd;
  const std::uint8_t usage = body[at++];
  if (usage != kUsageSha1Check && usage != kUsageChecksum) return result;
  if (at >= body.size()) return result;
  const SymmetricAlgorithm* cipher = CipherOf(body[at++]);
  if (cipher == nullptr) return result;
  // ReadStringToKey moves at past the specifier, so its start is kept for locating the count octet
  // later.
  const std::size_t s2kAt = at;
  const std::optional<StringToKey> s2k = ReadStringToKey(body, at);
  if (!s2k) return result;
  const std::size_t blockLength = ProtectionBlockLength(static_cast<std::uint8_t>(cipher->number));
  if (body.size() - at < blockLength) return result;
  const std::span<const std::uint8_t> iv = body.subspan(at, blockLength);
  at += blockLength;
  const std::size_t checkLength = usage == kUsageSha1Check ? kSha1Length : 2;
  if (body.size() - at < checkLength) return result;

  const std::optional<Buffer> key = DeriveKey(*s2k, passphrase, cipher->keyLength);
  if (!key) return result;
  // The check was encrypted along with the secret, so everything after the IV is decrypted in one
  // go.
  Buffer clear(body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
  if (!RunCfb(*cipher, Botan::DECRYPTION, *key, iv, clear)) return result;

  const std::span<const std::uint8_t> secret(clear.data(), clear.size() - checkLength);
  const std::span<const std::uint8_t> check(clear.data() + secret.size(), checkLength);
  bool holds = false;
  if (usage == kUsageSha1Check) {
    const Buffer digest = Sha1(secret);
    holds = Botan::constant_time_compare(digest.data(), check.data(), kSha1Length);
  } else {
    holds = Checksum(secret) == ((static_cast<std::uint16_t>(check[0]) << 8) | check[1]);
  }
  if (!holds) {
    result.status = UnlockStatus::WrongPassphrase;
    // type, hash, salt, then the count
    if (usage == kUsageSha1Check && s2k->type == kS2KIteratedSalted) result.countAt = s2kAt + 2 + kS2KSaltLength;
    return result;
  }
  // Whatever holds its check but is not the algorithm's secret stays for
  // the key's store to refuse.
  if (!AreMpis(secret, layout->secretMpis)) return result;
  // Same order as ProtectSecretKeyBody expects: public part, usage, MPIs, plain sum. The sum is
  // computed anew because the protected form may have carried a SHA-1 digest instead.
  result.body.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(layout->publicEnd));
  result.body.push_back(kUsageUnprotected);
  result.body.insert(result.body.end(), secret.begin(), secret.end());
  PutChecksum(result.body, Checksum(secret));
  result.protection = Protection{usage, static_cast<std::uint8_t>(cipher->number), s2k->hash, s2k->codedCount};
  result.status = UnlockStatus::Unlocked;
  return result;
}

// Walks packets, handing each secret-key and subkey body to rewrite, which
// gives the body to write instead or none to copy the packet as it is. False
// when the packets do not parse.
template <typename Rewrite>
bool RewriteSecretPackets(std::span<const std::uint8_t> packets, Buffer& out, Rewrite&& rewrite) {
  Reader reader(packets);
  while (reader.Remaining() > 0) {
    const std::size_t start = reader.Position();
    std::uint8_t tag = 0;
    std::size_t length = 0;
    if (!ReadPacketHeader(reader, tag, length)) return false;
    const std::size_t bodyStart = reader.Position();
    if (!reader.Skip(length)) return false;
    const std::span<const std::uint8_t> body = reader.Span(bodyStart, bodyStart + length);
    std::optional<Buffer> replaced;
    if (tag == kTagSecretKey || tag == kTagSecretSubkey) {
      replaced = rewrite(body);
      // None alone means copy the packet; with failed set it means give up, leaving out partly
      // written for the caller to discard.
      if (!replaced && rewrite.failed) return false;
    }
    if (replaced) {
      // The header is written anew with the replacement's length, in new format even where the
      // original was old format; copied packets keep their own header octets.
      PutPacket(out, tag, *replaced);
    } else {
      const std::span<const std::uint8_t> whole = reader.Span(start, reader.Position());
      out.insert(out.end(), whole.begin(), whole.end());
    }
  }
  return true;
}

}  // namespace

Unlocked UnlockSecretKeyBody(std::span<const std::uint8_t> body, std::span<const std::uint8_t> passphrase) {
  try {
    return Unlock(body, passphrase);
  } catch (const std::exception&) {
    // Botan's exceptions end up looking like a body that Unlock gave up on early.
    return Unlocked{};
  }
}

std::size_t ProtectionBlockLength(std::uint8_t cipher) {
  const SymmetricAlgorithm* algorithm = FindSymmetricAlgorithm(cipher);
  if (algorithm == nullptr) return 0;
  const std::unique_ptr<Botan::BlockCipher> block = Botan::BlockCipher::create(algorithm->botanName);
  return block == nullptr ? 0 : block->block_size();
}

// Runs the passphrase derivation once, so that one ProtectionKey can serve many bodies. There is
// no try block here, so any exception reaches the caller.
std::optional<ProtectionKey> DeriveProtectionKey(const Protection& protection, std::span<const std::uint8_t> passphrase,
                                                 std::span<const std::uint8_t, kS2KSaltLength> salt) {
  if (protection.usage != kUsageSha1Check && protection.usage != kUsageChecksum) return std::nullopt;
  const SymmetricAlgorithm* cipher = CipherOf(protection.cipher);
  if (cipher == nullptr) return std::nullopt;
  ProtectionKey result;
  result.protection = protection;
  // The new protection is iterated and salted whatever form the old one had, so codedCount
  // applies.
  result.s2k.type = kS2KIteratedSalted;
  result.s2k.hash = protection.hash;
  std::copy(salt.begin(), salt.end(), result.s2k.salt.begin());
  result.s2k.codedCount = protection.codedCount;
  std::optional<Buffer> key = DeriveKey(result.s2k, passphrase, cipher->keyLength);
  if (!key) return std::nullopt;
  result.key = std::move(*key);
  return result;
}

std::optional<Buffer> ProtectSecretKeyBody(std::span<const std::uint8_t> body, const ProtectionKey& key,
                                           std::span<const std::uint8_t> iv) {
  try {
    const SymmetricAlgorithm* cipher = CipherOf(key.protection.cipher);
    const std::optional<Layout> layout = ReadLayout(body);
    if (cipher == nullptr || !layout || iv.size() != ProtectionBlockLength(key.protection.cipher)) return std::nullopt;
    // public part, usage 0, MPIs, checksum
    if (body.size() < layout->publicEnd + 3 || body[layout->publicEnd] != kUsageUnprotected) return std::nullopt;
    // With publicEnd 100 and a 150-octet body, this is 47 octets from offset 101, and the sum
    // takes 148 and 149. The size test above keeps the subtraction from wrapping.
    const std::span<const std::uint8_t> secret = body.subspan(layout->publicEnd + 1, body.size() - layout->publicEnd - 3);
    const std::span<const std::uint8_t> stored = body.subspan(body.size() - 2);
    // Checked before encrypting, so a damaged body is turned away rather than sealed under a
    // fresh, valid check.
    if (!AreMpis(secret, layout->secretMpis) ||
        Checksum(secret) != ((static_cast<std::uint16_t>(stored[0]) << 8) | stored[1])) {
      return std::nullopt;
    }
    Buffer clear(secret.begin(), secret.end());
    if (key.protection.usage == kUsageSha1Check) {
      const Buffer digest = Sha1(secret);
      clear.insert(clear.end(), digest.begin(), digest.end());
    } else {
      PutChecksum(clear, Checksum(secret));
    }
    if (!RunCfb(*cipher, Botan::ENCRYPTION, key.key, iv, clear)) return std::nullopt;

    // Written in the order Unlock reads it: public part, usage, cipher, string-to-key specifier,
    // IV, then the encrypted secret with its check.
    Buffer out(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(layout->publicEnd));
    out.push_back(key.protection.usage);
    out.push_back(key.protection.cipher);
    const Buffer s2k = EncodeStringToKey(key.s2k);
    out.insert(out.end(), s2k.begin(), s2k.end());
    out.insert(out.end(), iv.begin(), iv.end());
    out.insert(out.end(), clear.begin(), clear.end());
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// Opens each secret that opens; with relock, protects it again at that count.
std::optional<UnlockedPackets> OpenSecretPackets(std::span<const std::uint8_t> packets,
                                                 std::span<const std::uint8_t> passphrase,
                                                 const std::optional<std::uint8_t>& relockCount,
                                                 const RandomBytes* random, const KeySelector* select) {
  UnlockedPackets result;
  struct {
    UnlockedPackets& result;
    std::span<const std::uint8_t> passphrase;
    const std::optional<std::uint8_t>& relockCount;
    const RandomBytes* random;
    const KeySelector* select;
    // Nothing sets it here: a secret that does not open is counted and the walk goes on.
    // RewriteSecretPackets still needs the member.
    bool failed = false;
    std::optional<Buffer> operator()(std::span<const std::uint8_t> body) {
      const std::optional<Layout> layout = ReadLayout(body);
      // Already unprotected: copied as it is, and counted nowhere.
      if (layout && layout->publicEnd < body.size() && body[layout->publicEnd] == kUsageUnprotected) {
        return std::nullopt;
      }
      // The selector sees the fingerprint of the public part alone. When there is one, a body
      // whose layout is unknown is passed over uncounted; otherwise it goes on to
      // UnlockSecretKeyBody.
      if (select != nullptr && (!layout || !(*select)(ComputeFingerprint(body.first(layout->publicEnd))))) {
        return std::nullopt;
      }
      Unlocked unlocked = UnlockSecretKeyBody(body, passphrase);
      switch (unlocked.status) {
        case UnlockStatus::Unlocked:
          break;
        case UnlockStatus::WrongPassphrase:
          ++result.wrong;
          // countAt 0 means no count octet was located, as with the plain checksum or another
          // string-to-key type, so there is nothing to replace.
          if (!relockCount || unlocked.countAt == 0) return std::nullopt;
          {
            // The copy fails that passphrase as surely as the original, at the count's cost.
            Buffer cheaper(body.begin(), body.end());
            // Only this octet changes, not the ciphertext, so under a different count even the
            // right passphrase no longer derives the key: the copy cannot replace the original.
            cheaper[unlocked.countAt] = *relockCount;
            return cheaper;
          }
        case UnlockStatus::NotHandled:
          ++result.others;
          return std::nullopt;
      }
      if (!relockCount) {
        ++result.unlocked;
        return std::move(unlocked.body);
      }
      Protection protection = unlocked.protection;
      // Usage, cipher and hash carry over; the count is new, and salt and IV are drawn afresh for
      // each secret.
      protection.codedCount = *relockCount;
      std::array<std::uint8_t, kS2KSaltLength> salt{};
      (*random)(salt.data(), salt.size());
      const std::optional<ProtectionKey> key = DeriveProtectionKey(protection, passphrase, salt);
      if (!key) {
        ++result.others;
        return std::nullopt;
      }
      Buffer iv(ProtectionBlockLength(protection.cipher));
      (*random)(iv.data(), iv.size());
      std::optional<Buffer> relocked = ProtectSecretKeyBody(unlocked.body, *key, iv);
      if (relocked) {
        ++result.unlocked;
      } else {
        ++result.others;
      }
      return relocked;
    }
  } rewrite{result, passphrase, relockCount, random, select};
  try {
    if (!RewriteSecretPackets(packets, result.packets, rewrite)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<UnlockedPackets> UnlockSecretKeyPackets(std::span<const std::uint8_t> packets,
                                                      std::span<const std::uint8_t> passphrase) {
  // The null pointers are never followed: without a count the callable returns before using
  // random, and select is tested first.
  return OpenSecretPackets(packets, passphrase, std::nullopt, nullptr, nullptr);
}

std::optional<UnlockedPackets> RelockSecretKeyPackets(std::span<const std::uint8_t> packets,
                                                      std::span<const std::uint8_t> passphrase,
                                                      std::uint8_t codedCount, const RandomBytes& random,
                                                      const KeySelector& select) {
  return OpenSecretPackets(packets, passphrase, codedCount, &random, &select);
}

// All or nothing: a secret body that ProtectSecretKeyBody refuses, one already protected for
// instance, ends the call with none.
std::optional<Buffer> ProtectSecretKeyPackets(std::span<const std::uint8_t> packets, const ProtectionKey& key,
                                              const RandomBytes& random) {
  struct {
    const ProtectionKey& key;
    const RandomBytes& random;
    bool failed = false;
    std::optional<Buffer> operator()(std::span<const std::uint8_t> body) {
      // The key and salt are shared by every secret packet here, so each gets its own IV; CFB
      // under one key and IV would show where two secrets start alike.
      Buffer iv(ProtectionBlockLength(key.protection.cipher));
      random(iv.data(), iv.size());
      std::optional<Buffer> protectedBody = ProtectSecretKeyBody(body, key, iv);
      // Set so that the walk stops, instead of copying a still unprotected secret into out.
      failed = !protectedBody;
      return protectedBody;
    }
  } rewrite{key, random};
  Buffer out;
  try {
    if (!RewriteSecretPackets(packets, out, rewrite)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace TarnwickEngine::OpenPgp
