// Key pairs of every algorithm family in RNP stores, for the protection
// tests: made unprotected, protected by RNP or by the engine, and the bodies
// of their secret-key packets.
#pragma once

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/keygen/RnpSupport.h"

namespace OpenPgpTest {

using KeygenTest::Ffi;
using KeygenTest::Key;
using KeygenTest::NewFfi;
using Bytes = std::vector<std::uint8_t>;

bool Import(rnp_ffi_t ffi, std::span<const std::uint8_t> packets);
Key Primary(rnp_ffi_t ffi);  // the one primary key in the store
Bytes ExportSecret(rnp_key_handle_t primary);
std::span<const std::uint8_t> AsBytes(const std::string& text);

enum class Family { Rsa, DsaElGamal, Nist, Curve25519 };
const char* Name(Family family);

// The unprotected secret packets (primary and subkey) of a pair of the
// family, made once per test program.
const Bytes& UnprotectedPair(Family family);

// The bodies of the secret-key and subkey packets, in order.
std::vector<Bytes> SecretBodies(std::span<const std::uint8_t> packets);

// The pair protected by RNP with these settings (names as RNP takes them).
Bytes ProtectedByRnp(Family family, const std::string& passphrase, const char* cipher, const char* hash,
                     std::size_t iterations);

// What RNP makes of protected packets with the passphrase: the export after
// rnp_key_unprotect of primary and subkey, or empty when RNP does not open them.
Bytes UnprotectedByRnp(std::span<const std::uint8_t> packets, const std::string& passphrase);

}  // namespace OpenPgpTest
