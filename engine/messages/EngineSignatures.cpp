/*
 * Makes a detached signature with one signer's key, without RNP's own signing call. Prepare finds
 * the primary key in the signer's RNP store, lets the caller's choice pick the signing key, and
 * opens that key's secret body. Write, on the signer Prepare returns, hashes the input in pieces
 * and builds the packet around the digest. Null from Prepare means nothing has been read or
 * written yet, so the caller can still take the other road. A process-wide switch and count are
 * the state shared between signers.
 */
#include "engine/messages/EngineSignatures.h"

#include <rnp/rnp_err.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/EngineError.h"
#include "engine/keys/SignaturePackets.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/messages/SecretKeyBodies.h"
#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PacketTags.h"
#include "engine/openpgp/SecretKeyProtection.h"
#include "engine/openpgp/SignatureSubpackets.h"
#include "engine/openpgp/SignatureWriter.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine {
namespace {
// Relaxed order is enough, as the flag guards no other data. Prepare alone reads it, so a signer
// already prepared still writes after the switch goes off.
std::atomic<bool> enabled{true};
DiagnosticCount made;
}  // namespace

std::size_t EngineSignatureCount() noexcept { return made.Value(); }
void EnableEngineSignatures(bool on) noexcept { enabled.store(on, std::memory_order_relaxed); }

namespace Messages {
namespace {

namespace SP = SignaturePackets;

constexpr std::size_t kReadPiece = std::size_t{64} << 10;

// The secret opened with the passphrase and read by the signer, or null.
std::unique_ptr<SecretKeySigner> OpenSigner(std::span<const std::uint8_t> body, const std::optional<SecretBytes>& passphrase) {
  constexpr SecretKeySigner::Check kCheck = SecretKeySigner::Check::Material;
  // A body readable as it stands needs no passphrase, so one given with it is not looked at.
  if (std::unique_ptr<SecretKeySigner> open = SecretKeySigner::FromSecretKeyPacket(body, kCheck)) return open;
  // RNP takes the passphrase as a C string: one holding a NUL is its to refuse.
  if (!passphrase || (passphrase->Size() > 0 && std::memchr(passphrase->Data(), '\0', passphrase->Size()) != nullptr)) {
    return nullptr;
  }
  // An absent passphrase has returned by now; an empty one is tried like any other.
  const OpenPgp::Unlocked unlocked =
      OpenPgp::UnlockSecretKeyBody(body, std::span(passphrase->Data(), passphrase->Size()));
  switch (unlocked.status) {
    case OpenPgp::UnlockStatus::WrongPassphrase:
      throw EngineError(kPGPError_BadPassphrase);
    case OpenPgp::UnlockStatus::NotHandled:
      return nullptr;
    case OpenPgp::UnlockStatus::Unlocked:
      break;
  }
  // Counted before the signer reads the body, so an unlock whose key is then refused counts too.
  CountOwnUnlocks(1);
  return SecretKeySigner::FromSecretKeyPacket(unlocked.body, kCheck);
}

}  // namespace

std::unique_ptr<DetachedSigner> DetachedSigner::Prepare(const std::vector<Signer>& signers,
                                                        const SigningKeyChoice& signingKeyOf) {
  if (!enabled.load(std::memory_order_relaxed) || signers.size() != 1) return nullptr;
  const Signer& signer = signers.front();
  if (signer.key.db == nullptr || !signer.key.db->IsOpen()) return nullptr;
  const Rnp::Key primary = Rnp::Locate(signer.key.db->Ffi(), signer.key.fingerprint);
  if (primary == nullptr) return nullptr;
  const Rnp::Key signing = signingKeyOf(primary.get());
  if (signing == nullptr || !Rnp::Flag(signing.get(), rnp_key_have_secret)) return nullptr;
  const std::optional<Rnp::SecureBytes> body = SecretBodyOf(signing.get());
  if (!body) return nullptr;
  // A wrong passphrase leaves Prepare as an exception from here; null covers the other refusals.
  std::unique_ptr<SecretKeySigner> key = OpenSigner(*body, signer.passphrase);
  // The fingerprint computed from the opened body must match RNP's for the chosen key, since Write
  // names the issuer from that body.
  if (key == nullptr || Rnp::HexText(OpenPgp::ComputeFingerprint(key->PublicBody())) != Rnp::Fingerprint(signing.get())) {
    return nullptr;
  }
  return std::unique_ptr<DetachedSigner>(new DetachedSigner(std::move(key)));
}

SdkAbi::SdkError DetachedSigner::Write(Io::InputSource& input, Io::OutputSink& sink) const {
  // A new hash for each call, so one signer can sign several inputs.
  const std::unique_ptr<Botan::HashFunction> hash = key_->NewHash();
  std::vector<std::uint8_t> piece(kReadPiece);
  // A short piece ends the input: 150000 bytes come as 65536, 65536 and 18928, and the third stops
  // the loop. An exact 131072 needs one more read, which gives 0.
  for (std::size_t read = 0; (read = input.ReadBytes(piece.data(), piece.size())) > 0;) {
    hash->update(piece.data(), read);
    if (read < piece.size()) break;
  }
  // A failed read also ends the loop, so it is told apart here, before anything reaches the sink
  // or the count.
  if (input.Failure() != 0) return input.Failure();

  const OpenPgp::Fingerprint fingerprint = OpenPgp::ComputeFingerprint(key_->PublicBody());
  const OpenPgp::KeyId keyId = OpenPgp::KeyIdOf(fingerprint);
  OpenPgp::Bytes hashed;
  OpenPgp::PutIssuerFingerprint(hashed, fingerprint);
  // The time is taken once the input has been hashed, not when Write began.
  OpenPgp::PutU32Subpacket(hashed, OpenPgp::kSubCreationTime, static_cast<std::uint32_t>(std::time(nullptr)));
  OpenPgp::PutU32Subpacket(hashed, OpenPgp::kSubSignatureExpiration, 0);  // never
  const OpenPgp::Bytes head =
      OpenPgp::SignatureHead(OpenPgp::kSigBinaryDocument, key_->PublicKeyAlgorithm(), key_->HashAlgorithm(), hashed);
  // The head goes into the hash after the document, so the subpackets must be complete before it
  // is built.
  const Botan::secure_vector<std::uint8_t> digest = OpenPgp::FinishSignatureHash(*hash, head);
  const OpenPgp::Bytes packet = SignaturePacketOf(head, keyId, key_->SignDigest(digest));
  sink.Write(packet.data(), packet.size());
  made.Add();
  return kPGPError_NoError;
}

}  // namespace Messages
}  // namespace TarnwickEngine
