// Key generation: the bodies of PGPGenerateKey and PGPGenerateSubKey.
//
// A primary key is made from these options (a later option of a kind overrides
// an earlier one):
//
//   PGPOKeyGenName            required: the user ID, 1 to kMaxUserIDBytes bytes, no NUL
//   PGPOKeyGenParams          required: algorithm and size in bits
//   PGPOPassphrase / PGPOPassphraseBuffer
//                             required: 1 to kMaxPassphraseBytes bytes, no
//                             NUL, so that it opens the key in every later
//                             operation; the secret is protected with it
//                             (RNP's default protection)
//   PGPOKeySetRef / PGPOKeyDBRef
//                             required, exactly one: the key goes into the
//                             database of that set, or into that database
//   PGPOKeyGenFast            optional: use a canned group where there is one
//   PGPOPreferredAlgorithms   optional: symmetric algorithm numbers
//   PGPOExpiration            optional: seconds after creation; 0 or absent = never
//
// A subkey is made from PGPOKeyGenMasterKey (required: a primary key whose
// database holds its secret), PGPOKeyGenParams, the passphrase (which unlocks
// the master key and protects the new subkey), PGPOKeyGenFast and
// PGPOExpiration. It goes into the master key's database; container options
// are not looked at.
//
// Algorithms: primary keys RSA (1), DSA (17), EdDSA (22, Ed25519); subkeys RSA
// (1), ElGamal (16), DSA (17), ECDH (18, Curve25519), EdDSA (22, Ed25519).
// Finite-field sizes below 1024 are raised to 1024: anything smaller is
// breakable today, and a caller that asks for 512 bits gets a usable key
// rather than an error. Largest sizes: DSA 3072 (and a multiple of 64), RSA and
// ElGamal 16384. The curve keys take size 0, 255 or 256.
//
// Fast generation makes a DSA-1024 primary key, and an ElGamal subkey under a
// DSA master key, in the canned groups; every other key is made by RNP. A
// fast ElGamal size is rounded up to the next canned group (1024, 1536, 2048,
// 3072, 4096, 6144, 8192), and one above 8192 is refused: RNP's search for a
// group of its own takes minutes at 3000 bits and hours beyond 8192. Keys made
// either way carry no expiration unless one is asked
// for, have the user ID exactly as given, certify and sign (primary keys),
// encrypt (RSA, ElGamal, ECDH subkeys) or sign (DSA, EdDSA subkeys), and are
// stored protected and locked.
//
// Failures: a missing required option kPGPError_OptionNotFound; a value out of
// range, a target or master key that is gone kPGPError_BadParams; a size
// the algorithm is not made in (negative, too large, a DSA size off its steps)
// kPGPError_UnsupportedKeySize; a passphrase too long or holding a NUL
// kPGPError_PassphraseTooLong, kPGPError_PassphraseHasNul; an algorithm (or a
// curve size, or a preferred symmetric algorithm) the engine does not make
// kPGPError_UnsupportedAlgorithm; a master key without its secret
// kPGPError_SecretKeyNotFound; a passphrase that does not unlock it
// kPGPError_BadPassphrase; a failure while making the key
// kPGPError_KeyGenFailed. A failed call leaves the database as it was.
//
// Randomness: the fast builder draws from the global pool (the operating
// system's generator mixed with the pool, KeyGenRandom.h); RNP's own
// generation draws from RNP's generator, which the operating system seeds.
// Either way the pool's entropy estimate is debited by KeyEntropyBits for the
// key made (fast only when a canned group was used). The estimate is not a
// gate: the caller collects more entropy beforehand when it wants to.
#pragma once

#include <cstddef>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/Option.h"

namespace TarnwickEngine {

// RNP takes user IDs of at most this many bytes; the fast builder keeps to the
// same limit, so a name is accepted or refused whichever way the key is made.
inline constexpr std::size_t kMaxUserIDBytes = 128;

// The entries, with their exact parameters: the context must be live, the out
// argument not null (set to null first), options a live option list (a
// temporary one is consumed however the call ends) and closing the context's
// closing list. They throw EngineError on failure; the export runs them in
// the entry guard.
TARNWICK_ENGINE_API SdkAbi::SdkError GenerateKey(SdkAbi::ContextRef context, SdkAbi::KeyObjRef* outKey,
                                                 SdkAbi::OptionListRef options, SdkAbi::OptionListRef closing);
TARNWICK_ENGINE_API SdkAbi::SdkError GenerateSubKey(SdkAbi::ContextRef context, SdkAbi::KeyObjRef* outSubKey,
                                                    SdkAbi::OptionListRef options, SdkAbi::OptionListRef closing);

// The size a key of this algorithm asked for with bits is made with (raised
// to 1024, a fast ElGamal size rounded up to its group); bits itself for a
// curve key, an unknown algorithm or a size that is refused.
TARNWICK_ENGINE_API std::int32_t KeyBitsAsMade(std::int32_t algorithm, std::int32_t bits, bool fast) noexcept;

// The same from options already collected: the handle of the new primary key
// (added to the end of its database's key order) or of the new subkey.
TARNWICK_ENGINE_API SdkAbi::KeyObjRef MakePrimaryKey(const OptionSequence& options);
TARNWICK_ENGINE_API SdkAbi::KeyObjRef MakeSubKey(const OptionSequence& options);

}  // namespace TarnwickEngine
