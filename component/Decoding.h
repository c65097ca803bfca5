// Decrypting messages, checking their signatures, and checking detached
// signatures, with a report of who signed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component/Encoding.h"
#include "component/TarnwickCore.h"

namespace Tarnwick {

// Why a signature did not verify, as far as the SDK's report tells.
enum class TSignatureProblem : std::uint8_t {
  None,          // it verified
  BadSignature,  // the data or the signature is not what was signed
  UnknownKey,    // the signer's key is not among the keys given
  KeyExpired,    // the signer's key has expired
  KeyRevoked,    // the signer's key is revoked
  WeakHash,      // its hash is one the SDK no longer trusts (MD5)
};

struct TSignerInfo {
  PGP_SDK::TPGPKeyID KeyID{};
  // 1: the SDK verified the signature; 2: it did not.
  std::uint8_t Status = 0;
  std::string UserID;
  std::string Fingerprint;
  // The OpenPGP number of the signature's hash (2: SHA-1, 8: SHA-256), 0 when
  // the SDK did not say.
  std::int32_t HashAlgorithm = 0;
  // None for a verified signature (Status 1), otherwise why not.
  TSignatureProblem Problem = TSignatureProblem::None;
  // When the signature says it was made: seconds since 1970 (UTC).
  PGP_SDK::PGPTime CreationTime = 0;

  // True for a hash that no longer protects a signature well, MD5 or SHA-1,
  // also when the signature verified (SHA-1 still does, as with GnuPG).
  TARNWICK_API bool HasWeakHash() const;
};
using TSigners = std::vector<TSignerInfo>;

// The SDK's signature events of one decode, copied as they came.
using TPGPEventSignatureDataArray = std::vector<SdkAbi::EventSignatureData>;

// Decodes Source (the message, or with InputIsFile its path) with the keys of
// Keys and the passphrase. Output receives the data (or, with OutputIsFile,
// names the file to write; empty: a new temporary file, removed again on
// failure). With Detached, checks the detached signature in Output (a text, or
// with OutputIsFile its path) against the data in Source instead. Signers
// receives one record per signature. A relative file name means the file in
// the current working folder; a written file's full path goes into Output. A
// text longer than the buffer calls count (2^31 - 1 bytes) gives false: it is
// never cut down. Every false result and exception leaves its reason
// (component/LastError.h).
// Throws ERangeError for an empty Source, key text, or (Detached) signature.
TARNWICK_API bool DecodeData(const std::vector<std::string>& Keys, const std::string& Passphrase,
                             const std::string& Source, bool InputIsFile, std::string& Output, bool OutputIsFile,
                             TSigners& Signers, bool Detached);

// True when the detached Signature over Data holds at least one signature and
// every one of them verifies with the keys of Keys.
TARNWICK_API bool VerifyDetached(const std::vector<std::string>& Keys, const std::string& Data, bool DataIsFile,
                                 const std::string& Signature, bool SignatureIsFile, TSigners& Signers);

// The worker behind DecodeData, on (pointer, length) pairs. A negative length,
// or an OutLength beyond what OutBuffer holds, gives false.
TARNWICK_API bool DecodeBuffers(const std::vector<const std::uint8_t*>& KeyBuffers,
                                const std::vector<std::uint32_t>& KeyLengths, const std::string& Passphrase,
                                const std::uint8_t* SourceBuffer, std::int32_t SourceLength, bool InputIsFile,
                                TBlock& OutBuffer, std::int32_t& OutLength, bool OutputIsFile, TSigners& Signers,
                                bool Detached);

// The event handler given to the SDK: keeps a copy of each signature event in
// the TPGPEventSignatureDataArray at UserValue.
TARNWICK_API SdkError SignatureEventHandler(ContextRef Context, SdkAbi::Event* Event, void* UserValue);

}  // namespace Tarnwick
