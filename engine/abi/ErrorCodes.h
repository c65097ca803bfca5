// The engine's result codes, all inside the SDK's range (-11500 to -10500).
// One table gives each code its name and its text for PGPGetErrorString, so a
// code cannot exist without a description.
#pragma once

#include <cstddef>

#include "engine/abi/SdkAbi.h"

// The longest passphrase a key can be opened with: RNP reads a passphrase
// back into 256 bytes with its NUL and refuses one of 255 bytes or more, so
// key generation refuses what could not open the key afterwards.
#define TARNWICK_ENGINE_MAX_PASSPHRASE_BYTES 254
// Two steps are needed because a macro argument next to # is not expanded first. This outer macro
// has no #, so TARNWICK_ENGINE_MAX_PASSPHRASE_BYTES is replaced by 254 before the inner macro sees
// it. The inner one then makes "254", which the compiler joins to the string literals on either
// side: "...a key opens with at most 254 bytes". Used directly, the inner macro would put the
// limit's macro name into the message.
#define TARNWICK_ENGINE_NUMBER_TEXT(number) TARNWICK_ENGINE_NUMBER_TEXT_(number)
// Quotes its argument exactly as spelled, without computing it. The limit therefore has to stay a
// plain number: written as (255 - 1) it would still work as a size, but the message would show
// "(255 - 1)".
#define TARNWICK_ENGINE_NUMBER_TEXT_(number) #number

// X(name, value, text)
#define TARNWICK_ENGINE_ERRORS(X)                                                                                    \
  X(kPGPError_EntryMissing, -11500, "Function not available")                                                        \
  X(kPGPError_BadParams, -11499, "Bad parameters")                                                                   \
  X(kPGPError_OutOfMemory, -11498, "Out of memory")                                                                  \
  X(kPGPError_InternalError, -11497, "Internal error")                                                               \
  X(kPGPError_NotInitialized, -11496, "SDK not initialized")                                                         \
  X(kPGPError_IncompatibleAPI, -11495, "Incompatible API version")                                                   \
  X(kPGPError_FeatureNotAvailable, -11494, "Feature not available")                                                  \
  X(kPGPError_UserAbort, -11493, "Operation cancelled by the user: nothing was written")                             \
  X(kPGPError_EndOfIteration, -11492, "No more items")                                                               \
  X(kPGPError_BufferTooSmall, -11491, "Buffer too small")                                                            \
  X(kPGPError_ItemNotFound, -11490, "Item not found")                                                                \
  X(kPGPError_OptionNotFound, -11489, "Required option missing")                                                     \
  X(kPGPError_BadPassphrase, -11488, "Bad passphrase: type the passphrase the key pair was made with")               \
  X(kPGPError_CorruptData, -11487,                                                                                   \
    "Corrupt or unrecognized data: it is damaged, cut short or not OpenPGP; get it again from where it came from")   \
  X(kPGPError_UnsupportedAlgorithm, -11486, "Unsupported algorithm")                                                 \
  X(kPGPError_PublicKeyNotFound, -11485, "Public key not found")                                                     \
  X(kPGPError_SecretKeyNotFound, -11484,                                                                             \
    "Secret key not found: import the secret key the message was encrypted to, or the signer's")                     \
  X(kPGPError_KeyUnusable, -11483, "Key cannot be used for this operation")                                          \
  X(kPGPError_BadSignature, -11482, "Bad signature")                                                                 \
  X(kPGPError_KeyGenFailed, -11481, "Key generation failed")                                                         \
  X(kPGPError_OutOfEntropy, -11480, "Not enough random data")                                                        \
  X(kPGPError_FileOpenFailed, -11479, "Cannot open file (check that it is there and that you may read it)")          \
  X(kPGPError_FileWriteFailed, -11478,                                                                               \
    "Cannot write file (check that its folder is there, that you may write there and that there is room)")           \
  X(kPGPError_OutputTooLarge, -11477, "Output larger than the size allowed")                                         \
  X(kPGPError_NotIntegrityProtected, -11476, "Message has no integrity protection: it may have been changed")        \
  X(kPGPError_PassphraseTooLong, -11475,                                                                             \
    "Passphrase too long: a key opens with at most "                                                                 \
    TARNWICK_ENGINE_NUMBER_TEXT(TARNWICK_ENGINE_MAX_PASSPHRASE_BYTES) " bytes")                                    \
  X(kPGPError_PassphraseHasNul, -11474, "Passphrase holds a NUL byte, which no key opens with")                      \
  X(kPGPError_UnsupportedKeySize, -11473, "Key size not supported for this algorithm")                               \
  X(kPGPError_NotKeyData, -11472, "No OpenPGP key in this data: choose a key file or paste a whole key block")       \
  X(kPGPError_KeyCannotEncrypt, -11471, "This key cannot encrypt: choose a key with an encryption subkey")           \
  X(kPGPError_KeyCannotSign, -11470, "This key cannot sign: choose a key that can sign")                             \
  X(kPGPError_KeyExpired, -11469, "The key has expired: choose another key, or ask its owner for a renewed one")     \
  X(kPGPError_KeyRevoked, -11468, "The key was revoked by its owner: choose another key")                            \
  X(kPGPError_EmptyInput, -11467, "The input is empty: choose a file or text that holds something")                  \
  X(kPGPError_IntegrityCheckFailed, -11466,                                                                          \
    "Integrity check failed: the message was changed after it was encrypted; do not trust it, ask for it again")

namespace TarnwickEngine {

// Success stands outside the table, since 0 is not in the SDK's error range. Code that expands the
// table, for instance to find a text, gets no row for it and has to treat 0 separately.
inline constexpr SdkAbi::SdkError kPGPError_NoError = 0;
// The same limit as a typed constant for C++ code; the macro remains the single source because the
// preprocessor cannot turn a constexpr value into message text. It counts bytes, not characters,
// and excludes the closing NUL: 127 two-byte UTF-8 characters make 254 bytes and fit, 128 make 256
// and do not.
inline constexpr std::size_t kMaxPassphraseBytes = TARNWICK_ENGINE_MAX_PASSPHRASE_BYTES;

// Uses a row's name and value and drops its text, so the BadParams row becomes a constant
// kPGPError_BadParams equal to -11499. Being inline, the constants can be defined in every source
// file that includes this header.
#define TARNWICK_ENGINE_DEFINE_ERROR(name, value, text) inline constexpr SdkAbi::SdkError name = value;
// No semicolon follows because each expanded row ends with its own. A name used twice fails to
// compile here, but a value used twice, or one outside the SDK's range, does not, so check both
// when adding a row. The values run without gaps from -11500 to -11466, which makes -11465 the
// next free one.
TARNWICK_ENGINE_ERRORS(TARNWICK_ENGINE_DEFINE_ERROR)
#undef TARNWICK_ENGINE_DEFINE_ERROR

// The binding returns -11500 for an entry it cannot reach, and callers of the
// buffer calls rely on -11491; both values are part of the contract.
static_assert(kPGPError_EntryMissing == -11500);
// Compares with the literal number, so renumbering this row stops the build instead of silently
// changing what callers receive. Only these two values are pinned; a changed number in another row
// still compiles.
static_assert(kPGPError_BufferTooSmall == -11491);

}  // namespace TarnwickEngine
