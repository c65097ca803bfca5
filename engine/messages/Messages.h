// PGPEncode and PGPDecode: OpenPGP messages and detached signatures, from and
// to buffers or files. MessageOptions.h lists the options each takes.
//
// Encoding
// - Recipients: every key of every key set given, through its encryption
//   (sub)key, one that has not expired (Rnp::Expired); a key without one is
//   kPGPError_KeyRevoked or kPGPError_KeyExpired when it is so as a whole or
//   its encryption subkeys are, else kPGPError_KeyCannotEncrypt; sets
//   without keys kPGPError_PublicKeyNotFound. The cipher is the strongest that
//   all recipients' preferences allow (AlgorithmChoice.h), with integrity
//   protection (a modification detection code).
// - Signers: each key's signing key, unlocked with its passphrase (missing or
//   wrong: kPGPError_BadPassphrase; no secret: kPGPError_SecretKeyNotFound;
//   no signing key: kPGPError_KeyRevoked, kPGPError_KeyExpired or
//   kPGPError_KeyCannotSign),
//   hash SHA-256. With recipients the message is signed and encrypted; without
//   them it is a signed message; with PGPODetachedSig it is a detached
//   signature over the input.
// - Compression ZIP (deflate, level 1), when on and the start of the input
//   shows that it pays (AlgorithmChoice.h). Signatures are not compressed.
// - Armor: "PGP MESSAGE" (a detached signature: "PGP SIGNATURE"), with the
//   version text as its Version header.
//
// Decoding
// - The message may be armored or binary; encrypted, signed, both, or
//   clear-signed. Binary messages encrypted to RSA or ElGamal keys with
//   integrity protection are decrypted in bulk (DirectDecryption.h), the
//   rest by RNP; both give the same results. Secret keys for decryption and public keys for verification
//   come from the key sets and databases given, and only from them.
// - A wrong or missing passphrase for the decrypting key is
//   kPGPError_BadPassphrase; no secret key of a recipient,
//   kPGPError_SecretKeyNotFound (the event handler is first told the
//   message's recipients); empty input, kPGPError_EmptyInput; encrypted data
//   that is whole and opens with its key but whose integrity check fails
//   (a byte changed anywhere in it), kPGPError_IntegrityCheckFailed, on both
//   roads; anything else that is not a whole, intact message,
//   kPGPError_CorruptData. Data encrypted without integrity protection is
//   read only with the 64-bit block ciphers of older messages (CAST5,
//   TripleDES, IDEA, Blowfish), as GnuPG does; with any other cipher it is
//   kPGPError_CorruptData.
// - Signatures do not decide the result: a decode whose data is whole
//   succeeds, and the event handler is told of every signature, verified or
//   not (SignatureEvents.h), before the output is handed over. A handler that
//   returns non-zero ends the call with that code, and nothing is written.
// - A detached check succeeds when the signature could be checked, whether it
//   verifies or not: the events tell. Input that holds no signature is
//   kPGPError_CorruptData, never a success without events.
// - Nothing is printed: failures the engine can tell before RNP reads the
//   message (input no message starts like, a message cut short or
//   malformed near its start, one changed that is decrypted here, no secret
//   key for any recipient, a passphrase that opens none of them) are told
//   without RNP, with the codes above; a failed read of the message's
//   data is still RNP's to report, and RNP prints its own diagnostics then.
//
// Both: the event handler (PGPOEventHandler) is told of progress as the
// input is read (Progress.h), and cancels the call by answering non-zero
// (kPGPError_UserAbort). The output is written whole or not at all (OutputSinks.h), files are
// streamed, and every RNP object is released on every path. A read error of
// an input file is kPGPError_FileOpenFailed, a write error
// kPGPError_FileWriteFailed, an output over the buffer's maximum
// kPGPError_OutputTooLarge.
#pragma once

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/OptionListArgs.h"

namespace TarnwickEngine {

// The options are collected (and temporary lists consumed) before anything
// else is checked.
TARNWICK_ENGINE_API SdkAbi::SdkError Encode(SdkAbi::ContextRef context, const OptionListArgs& args);
TARNWICK_ENGINE_API SdkAbi::SdkError Decode(SdkAbi::ContextRef context, const OptionListArgs& args);

}  // namespace TarnwickEngine
