// The byte level of the user-ID certifications the engine writes itself
// (RFC 4880, sections 4.2, 5.2 and 5.11): reading the packets of a binary key
// export and the fields of a v4 signature, and the data a certification
// hashes. The writing is the packet layer's (openpgp/PacketEncoding.h,
// openpgp/SignatureWriter.h). Public key data only; the secret is the
// signer's (SecretKeySigner.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/PacketTags.h"
#include "engine/openpgp/SignatureSubpackets.h"

namespace TarnwickEngine::SignaturePackets {

using OpenPgp::Bytes;

using OpenPgp::kTagPublicKey;
using OpenPgp::kTagPublicSubkey;
using OpenPgp::kTagSecretKey;
using OpenPgp::kTagSignature;
using OpenPgp::kTagUserAttribute;
using OpenPgp::kTagUserId;

using OpenPgp::kSigPositiveCertification;
using OpenPgp::kSubCreationTime;
using OpenPgp::kSubFeatures;
using OpenPgp::kSubIssuer;
using OpenPgp::kSubIssuerFingerprint;
using OpenPgp::kSubKeyExpiration;
using OpenPgp::kSubKeyFlags;
using OpenPgp::kSubKeyServerPreferences;
using OpenPgp::kSubPreferredCompression;
using OpenPgp::kSubPreferredHash;
using OpenPgp::kSubPreferredKeyServer;
using OpenPgp::kSubPreferredSymmetric;
using OpenPgp::kSubPrimaryUserID;

struct Packet {
  std::uint8_t tag = 0;
  std::span<const std::uint8_t> whole;  // header and body
  std::span<const std::uint8_t> body;
};

// The packets of data, in order. False when a header is broken, a length
// runs past the end or a packet has a partial or indeterminate length (key
// exports have neither).
bool SplitPackets(std::span<const std::uint8_t> data, std::vector<Packet>& packets);

struct Subpacket {
  std::uint8_t type = 0;  // without the critical bit
  bool critical = false;
  std::span<const std::uint8_t> data;
};

struct SignatureFields {
  std::uint8_t type = 0;
  std::uint8_t publicKeyAlgorithm = 0;
  std::uint8_t hashAlgorithm = 0;
  std::vector<Subpacket> hashed;
  std::uint32_t creationTime = 0;  // from the hashed area, 0 without one
};

// The fields of a v4 signature packet body; false for another version or a
// body whose subpacket areas do not add up.
bool ReadSignature(std::span<const std::uint8_t> body, SignatureFields& fields);

// The last hashed subpacket of that type, or null.
const Subpacket* FindHashed(const SignatureFields& fields, std::uint8_t type);

// What a certification of the user ID by the key hashes: the key, the user
// ID, the signature head (OpenPgp::SignatureHead) and its v4 trailer.
Bytes CertificationHashInput(std::span<const std::uint8_t> publicKeyBody, std::span<const std::uint8_t> userID,
                             std::span<const std::uint8_t> signatureHead);

}  // namespace TarnwickEngine::SignaturePackets
