// Public-key encrypted session key packets (RFC 4880, section 5.1) written
// for a recipient's encryption key: version 3, the key's ID, and the session
// key (algorithm octet, key, two-octet sum) in an EME-PKCS1-v1_5 block
// encrypted with RSA or ElGamal, or wrapped for an ECDH key
// (EcdhSessionKeys.h). Other algorithms are not written here.
#pragma once

#include <rnp/rnp.h>

#include <botan/bigint.h>
#include <botan/rng.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/messages/IntegrityProtectedData.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/openpgp/EllipticCurves.h"
#include "engine/openpgp/KeyIdentity.h"
#include "engine/openpgp/PacketEncoding.h"

namespace TarnwickEngine::Messages {

// The public part of an encryption (sub)key.
struct RecipientKey {
  KeyId keyId{};
  std::uint8_t algorithm = 0;
  std::vector<Botan::BigInt> values;  // RSA: n, e; ElGamal: p, g, y
  std::optional<OpenPgp::EcdhPublicKey> ecdh;
  OpenPgp::Fingerprint fingerprint{};
};

// The key's public values read from its v4 key packet; none when it is not
// an RSA, ElGamal or ECDH key written to here (ECDH: a curve, point and
// parameters EcdhSessionKeys.h takes).
std::optional<RecipientKey> ReadRecipientKey(rnp_key_handle_t key);

// The whole packet, header included, carrying sessionKey to the recipient.
OpenPgp::Bytes EncryptedSessionKeyPacket(const RecipientKey& recipient, const Decryption::SessionKey& sessionKey,
                                         Botan::RandomNumberGenerator& rng);

}  // namespace TarnwickEngine::Messages
