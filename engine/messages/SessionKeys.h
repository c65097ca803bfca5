// The session key of a message encrypted to a public key (RFC 4880, section
// 5.1), recovered with a secret key of the operation's own keyring. RSA,
// ElGamal and ECDH (EcdhSessionKeys.h) are opened here; for anything else,
// and whenever a key is missing, locked against the passphrase given or does
// not open the packet, the answer is "none" and the caller leaves the message
// to RNP, which says precisely what went wrong.
#pragma once

#include <botan/bigint.h>
#include <botan/secmem.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/messages/IntegrityProtectedData.h"
#include "engine/messages/OperationKeyring.h"

namespace TarnwickEngine::Messages {

// A version 3 public-key encrypted session key packet.
struct EncryptedSessionKey {
  KeyId keyId{};
  std::uint8_t algorithm = 0;
  std::vector<Botan::BigInt> values;  // RSA: m^e; ElGamal: g^k, m * y^k
  std::vector<std::uint8_t> ephemeral;  // ECDH: the ephemeral point
  std::vector<std::uint8_t> wrapped;    // ECDH: the wrapped session-key block
};

// The packet's body read, or none when it is not a version 3 packet of a
// public-key algorithm opened here.
std::optional<EncryptedSessionKey> ParseEncryptedSessionKey(std::span<const std::uint8_t> body);

// The session keys the packet opens to: with the secret key it names, or
// for a hidden recipient (key ID zero) with each secret key of its algorithm,
// taken from the keyring's sources and opened here with the keyring's
// passphrase, the keyring's copy left protected for RNP as it was. Only the
// message's data can tell which of several is right. Nothing while bulk decryption is switched off
// (EnableBulkDecryption in core/Diagnostics.h).
std::vector<Decryption::SessionKey> RecoverSessionKeys(const EncryptedSessionKey& packet, OperationKeyring& ring);

}  // namespace TarnwickEngine::Messages
