// Certifications of a key's user IDs that the engine writes itself, because
// RNP 0.16 certifies a new user ID without the key's preferences and features
// and makes no second certification of a user ID the key has. Each carries
// over the key's properties from the newest valid self-certification of its
// primary user ID (key flags, expiration, preferred ciphers, hashes and
// compression, key server preferences, features), is made with the key's
// secret opened in a store of its own, checked there, and only then imported
// into the key's store: a failure leaves the key as it was.
#pragma once

#include <rnp/rnp.h>

#include <string>

#include "engine/core/SecretBytes.h"

namespace TarnwickEngine::UserIDCertification {

// True when the key's secret is here: not a stub of one kept elsewhere
// (GnuPG's --export-secret-subkeys, a smartcard) nor of a kind RNP does not know.
bool HasUsableSecret(rnp_key_handle_t primary);

// Adds the user ID (a new one) to the key with a positive certification.
// The key must have its secret (not a stub of one kept elsewhere:
// kPGPError_SecretKeyNotFound); a protected one needs the passphrase
// (kPGPError_BadPassphrase otherwise). A key of an algorithm the engine
// cannot sign with here gets RNP's certification, with the key's flags and
// expiration.
void AddUserID(rnp_ffi_t ffi, rnp_key_handle_t primary, const std::string& userID, const SecretBytes* passphrase);

// Writes the choice of the key's primary user ID into the key: a certification
// of it with the primary flag, newer than every self-certification before it,
// and one without the flag on each other user ID flagged now. False, with
// nothing written, when the key cannot sign here (no secret here, protected and no
// passphrase, an algorithm the engine cannot sign with); a wrong passphrase
// is kPGPError_BadPassphrase.
bool WritePrimaryUserID(rnp_ffi_t ffi, rnp_key_handle_t primary, const std::string& userID,
                        const SecretBytes* passphrase);

}  // namespace TarnwickEngine::UserIDCertification
