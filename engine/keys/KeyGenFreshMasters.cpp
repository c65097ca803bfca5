/*
 * Keeps recently made DSA secrets in a process-wide map keyed by fingerprint, each with a salted
 * digest of its passphrase and perhaps a protection key for a subkey. Keep adds an entry, Take
 * moves it out when the passphrase matches, and Forget empties the map at the last cleanup. One
 * mutex guards the map, and both Keep and Take drop expired entries before they use it.
 */
#include "engine/keys/KeyGenFreshMasters.h"

#include <botan/hash.h>
#include <botan/mem_ops.h>
#include <botan/secmem.h>

#include <ctime>
#include <map>
#include <mutex>

#include "engine/core/RandomPool.h"
#include "engine/core/SdkLifetime.h"

namespace TarnwickEngine::FreshMasters {
namespace {

constexpr std::size_t kMaxEntries = 16;
constexpr std::size_t kSaltBytes = 16;

struct Entry {
  FastKeys::DsaSecretKey secret;
  Botan::secure_vector<std::uint8_t> salt;
  Botan::secure_vector<std::uint8_t> passphraseDigest;
  std::time_t madeAt;
  std::optional<OpenPgp::ProtectionKey> subkeyProtection;
};

std::mutex entriesMutex;
std::map<std::string, Entry>& Entries() {
  static auto* entries = new std::map<std::string, Entry>;  // outlives static destruction
  return *entries;
}

// Keep and Take must both hash through here, salt first and then the passphrase, or their digests
// would never match.
Botan::secure_vector<std::uint8_t> Digest(const Botan::secure_vector<std::uint8_t>& salt, const std::uint8_t* text,
                                          std::size_t length) {
  const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
  hash->update(salt);
  hash->update(text, length);
  return hash->final();
}

// The caller must already hold entriesMutex, which is not recursive.
void DropExpiredLocked(std::time_t now) {
  auto& entries = Entries();
  for (auto it = entries.begin(); it != entries.end();) {
    // The comparison is strict, so an entry 60 seconds old stays and one of 61 goes. Going on from
    // what erase returns keeps the iterator valid.
    it = now - it->second.madeAt > static_cast<std::time_t>(kLifetimeSeconds) ? entries.erase(it) : std::next(it);
  }
}

}  // namespace

void Keep(const std::string& fingerprint, const FastKeys::DsaSecretKey& secret, const std::uint8_t* passphrase,
          std::size_t passphraseLength, std::optional<OpenPgp::ProtectionKey> subkeyProtection) {
  Entry entry{secret, Botan::secure_vector<std::uint8_t>(kSaltBytes), {}, std::time(nullptr),
              std::move(subkeyProtection)};
  // The salt and digest are made before the lock is taken, so other threads don't wait for them.
  RandomPool::Global().DrawBytes(entry.salt.data(), entry.salt.size());
  entry.passphraseDigest = Digest(entry.salt, passphrase, passphraseLength);
  const std::lock_guard lock(entriesMutex);
  DropExpiredLocked(entry.madeAt);
  auto& entries = Entries();
  // The map is sorted by fingerprint, so the entry given up is the one with the lowest
  // fingerprint, whatever its age. This keeps the map at 16 entries or fewer.
  if (entries.size() >= kMaxEntries) entries.erase(entries.begin());
  entries.insert_or_assign(fingerprint, std::move(entry));
}

std::optional<FastKeys::DsaSecretKey> Take(const std::string& fingerprint, const std::uint8_t* passphrase,
                                           std::size_t passphraseLength,
                                           std::optional<OpenPgp::ProtectionKey>* subkeyProtection) {
  const std::lock_guard lock(entriesMutex);
  DropExpiredLocked(std::time(nullptr));
  auto& entries = Entries();
  const auto found = entries.find(fingerprint);
  if (found == entries.end()) return std::nullopt;
  const auto digest = Digest(found->second.salt, passphrase, passphraseLength);
  // The sizes are compared first because the constant-time compare reads digest.size() bytes from
  // both sides. A mismatch leaves the entry in place for a later call.
  if (digest.size() != found->second.passphraseDigest.size() ||
      !Botan::constant_time_compare(digest.data(), found->second.passphraseDigest.data(), digest.size())) {
    return std::nullopt;  // the caller opens the master the slow way and reports a wrong passphrase
  }
  std::optional<FastKeys::DsaSecretKey> secret(std::move(found->second.secret));
  // Written only on success, and set to nullopt when the master was kept without such a key.
  if (subkeyProtection != nullptr) *subkeyProtection = std::move(found->second.subkeyProtection);
  entries.erase(found);
  return secret;
}

void Forget() noexcept {
  const std::lock_guard lock(entriesMutex);
  Entries().clear();
}

namespace {
// The SDK's last cleanup forgets every fresh master with the pool.
[[maybe_unused]] const bool forgottenAtLastCleanup = ForgetAtLastCleanup(&Forget);
}  // namespace

}  // namespace TarnwickEngine::FreshMasters
