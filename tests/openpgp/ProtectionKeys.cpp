/*
 * Makes primary-plus-subkey pairs for the protection tests and passes them through short-lived RNP
 * stores. A pair is generated on the first request for its family and then kept as unprotected
 * packets for the rest of the run. The protecting and unprotecting helpers each import packets
 * into a fresh store, change the primary and its first subkey there, and export the pair again.
 * Failures while making a pair throw, whereas failures in those two helpers come back as empty
 * packets, so a caller has to check for empty before comparing results.
 */
#include "tests/openpgp/ProtectionKeys.h"

#include <botan/system_rng.h>

#include <map>
#include <stdexcept>

#include "engine/keygen/FastKeys.h"
#include "engine/openpgp/PacketEncoding.h"

namespace OpenPgpTest {
namespace {

namespace FastKeys = TarnwickEngine::FastKeys;

constexpr const char* kUserId = "Protection <protection@example.org>";

// The subkey is built against the primary's finished packets, so the primary has to come first.
// The result is both packet runs joined, primary in front.
Bytes FastPair() {
  FastKeys::PrimaryKeyRequest request;
  // AsBytes returns a view into its argument, so the string is a named local that outlives the
  // build call.
  const std::string userId = kUserId;
  request.userId = AsBytes(userId);
  request.creationTime = 1700000000;
  FastKeys::BuiltKey primary;
  if (FastKeys::BuildPrimaryDsaKey(request, Botan::system_rng(), primary) != FastKeys::Status::Ok) {
    throw std::runtime_error("primary build");
  }
  FastKeys::SubkeyRequest subRequest;
  subRequest.bits = 2048;
  subRequest.creationTime = 1700000060;
  FastKeys::BuiltKey subkey;
  if (FastKeys::BuildElGamalSubkey(primary.packets, subRequest, Botan::system_rng(), subkey) !=
      FastKeys::Status::Ok) {
    throw std::runtime_error("subkey build");
  }
  Bytes packets(primary.packets.begin(), primary.packets.end());
  packets.insert(packets.end(), subkey.packets.begin(), subkey.packets.end());
  return packets;
}

Bytes RnpPair(const std::string& json) {
  // The store is new for each call, so the primary found for the export can only be the one just
  // generated.
  const Ffi ffi = NewFfi();
  char* results = nullptr;
  if (rnp_generate_key_json(ffi.get(), json.c_str(), &results) != RNP_SUCCESS) {
    throw std::runtime_error("rnp generation");
  }
  // The JSON that RNP returns is its own allocation and must go back through its own release call.
  rnp_buffer_destroy(results);
  return ExportSecret(Primary(ffi.get()).get());
}

Bytes MakePair(Family family) {
  // The user id is spliced into the primary's object only; the subkey's object carries none.
  const std::string user = std::string("\"userid\": \"") + kUserId + "\"";
  switch (family) {
    case Family::Rsa:
      return RnpPair(R"({"primary": {"type": "RSA", "length": 1024, )" + user +
                     R"(}, "sub": {"type": "RSA", "length": 1024}})");
    case Family::Nist:
      return RnpPair(R"({"primary": {"type": "ECDSA", "curve": "NIST P-256", )" + user +
                     R"(}, "sub": {"type": "ECDH", "curve": "NIST P-256"}})");
    case Family::Curve25519:
      return RnpPair(R"({"primary": {"type": "EDDSA", )" + user +
                     R"(}, "sub": {"type": "ECDH", "curve": "Curve25519"}})");
    case Family::DsaElGamal:
      return FastPair();
  }
  throw std::logic_error("family");
}

Key SubkeyOf(rnp_key_handle_t primary) {
  rnp_key_handle_t raw = nullptr;
  if (rnp_key_get_subkey_at(primary, 0, &raw) != RNP_SUCCESS) return nullptr;
  return Key(raw);
}

}  // namespace

bool Import(rnp_ffi_t ffi, std::span<const std::uint8_t> packets) {
  return KeygenTest::Import(ffi, packets) == RNP_SUCCESS;
}

// Walks the store by fingerprint and stops at the first key that is a primary, passing over
// subkeys. Returns null when the store has none or cannot be listed.
Key Primary(rnp_ffi_t ffi) {
  rnp_identifier_iterator_t it = nullptr;
  if (rnp_identifier_iterator_create(ffi, &it, "fingerprint") != RNP_SUCCESS) return nullptr;
  Key found;
  const char* fingerprint = nullptr;
  // RNP marks the end of the list with a null identifier and a success code, so both have to be
  // tested.
  while (found == nullptr && rnp_identifier_iterator_next(it, &fingerprint) == RNP_SUCCESS && fingerprint) {
    rnp_key_handle_t raw = nullptr;
    if (rnp_locate_key(ffi, "fingerprint", fingerprint, &raw) != RNP_SUCCESS || raw == nullptr) continue;
    Key key(raw);
    bool primary = false;
    if (rnp_key_is_primary(key.get(), &primary) == RNP_SUCCESS && primary) found = std::move(key);
  }
  rnp_identifier_iterator_destroy(it);
  return found;
}

Bytes ExportSecret(rnp_key_handle_t primary) {
  return KeygenTest::Export(primary, RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS);
}

// The view owns nothing: it holds only while the string lives and is not changed.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const char* Name(Family family) {
  switch (family) {
    case Family::Rsa:
      return "RSA";
    case Family::DsaElGamal:
      return "DSA+ElGamal";
    case Family::Nist:
      return "ECDSA+ECDH P-256";
    case Family::Curve25519:
      return "EdDSA+ECDH 25519";
  }
  return "?";
}

// Map nodes do not move, so a returned reference stays valid while other families are added. If
// MakePair throws, nothing is stored and the next call tries again.
const Bytes& UnprotectedPair(Family family) {
  static auto* made = new std::map<Family, Bytes>;
  auto found = made->find(family);
  if (found == made->end()) found = made->emplace(family, MakePair(family)).first;
  return found->second;
}

std::vector<Bytes> SecretBodies(std::span<const std::uint8_t> packets) {
  namespace OpenPgp = TarnwickEngine::OpenPgp;
  std::vector<Bytes> bodies;
  OpenPgp::Reader reader(packets);
  std::uint8_t tag = 0;
  std::size_t length = 0;
  // A header that cannot be read ends the walk without an error and the bodies so far are
  // returned, so callers check the count where it matters.
  while (reader.Remaining() > 0 && OpenPgp::ReadPacketHeader(reader, tag, length)) {
    const std::size_t start = reader.Position();
    if (tag == OpenPgp::kTagSecretKey || tag == OpenPgp::kTagSecretSubkey) {
      // Span takes absolute offsets; it is the Skip below that moves past the body, for copied and
      // passed-over packets alike.
      const auto body = reader.Span(start, start + length);
      bodies.emplace_back(body.begin(), body.end());
    }
    if (!reader.Skip(length)) break;
  }
  return bodies;
}

Bytes ProtectedByRnp(Family family, const std::string& passphrase, const char* cipher, const char* hash,
                     std::size_t iterations) {
  const Ffi ffi = NewFfi();
  if (!Import(ffi.get(), UnprotectedPair(family))) return {};
  const Key primary = Primary(ffi.get());
  const Key subkey = primary ? SubkeyOf(primary.get()) : nullptr;
  if (subkey == nullptr) return {};
  // Each key carries its own protection, so the subkey has to be protected separately from the
  // primary.
  for (rnp_key_handle_t key : {primary.get(), subkey.get()}) {
    if (rnp_key_protect(key, passphrase.c_str(), cipher, "CFB", hash, iterations) != RNP_SUCCESS) return {};
  }
  return ExportSecret(primary.get());
}

Bytes UnprotectedByRnp(std::span<const std::uint8_t> packets, const std::string& passphrase) {
  const Ffi ffi = NewFfi();
  if (!Import(ffi.get(), packets)) return {};
  const Key primary = Primary(ffi.get());
  const Key subkey = primary ? SubkeyOf(primary.get()) : nullptr;
  if (subkey == nullptr) return {};
  for (rnp_key_handle_t key : {primary.get(), subkey.get()}) {
    bool isProtected = false;
    if (rnp_key_is_protected(key, &isProtected) != RNP_SUCCESS) return {};
    // A key that is not protected passes without the passphrase being tried. One protected key
    // that does not open empties the whole result.
    if (isProtected && rnp_key_unprotect(key, passphrase.c_str()) != RNP_SUCCESS) return {};
  }
  return ExportSecret(primary.get());
}

}  // namespace OpenPgpTest
