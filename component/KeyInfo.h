// What the component tells about a key given as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component/TarnwickCore.h"

namespace Tarnwick {

using TPGPKeyID = PGP_SDK::TPGPKeyID;

// Dates are day numbers: whole days since 30 December 1899, no time of day.
using TDate = double;

// The fields keep the SDK's property numbers they are read from (Boolean62:
// property 62, ...); the accessors say what each one means.
struct TPGPSubKeyInfoRec {
  bool IsSecret = false;
  bool Boolean65 = false;
  bool Boolean62 = false;
  bool Boolean63 = false;
  TDate CreationDate = 0;
  TDate ExpirationDate = 0;
  bool HasExpiration = false;
  TPGPKeyID KeyID{};
  std::int32_t Number20 = 0;

  bool IsRevoked() const { return Boolean62; }
  // Disabled in the key-set generation; a key-database subkey takes its key's flag.
  bool IsDisabled() const { return Boolean63; }
  bool IsExpired() const { return Boolean65; }
  // The OpenPGP public-key algorithm number (1: RSA, 16: ElGamal, 17: DSA, ...).
  std::int32_t Algorithm() const { return Number20; }
};

struct TPGPKeyInfoRec {
  std::string UserID;
  std::string Fingerprint;
  std::string PrivateKeyExport;
  std::string PublicKeyExport;
  bool IsSecret = false;
  bool Boolean65 = false;
  bool Boolean62 = false;
  bool Boolean63 = false;
  TDate CreationDate = 0;
  TDate ExpirationDate = 0;
  bool HasExpiration = false;
  TPGPKeyID KeyID{};
  std::int32_t Number20 = 0;
  std::vector<TPGPSubKeyInfoRec> SubKeys;

  bool IsRevoked() const { return Boolean62; }
  bool IsDisabled() const { return Boolean63; }
  bool IsExpired() const { return Boolean65; }
  // The OpenPGP public-key algorithm number (1: RSA, 16: ElGamal, 17: DSA, ...).
  std::int32_t Algorithm() const { return Number20; }
};

// Upper-case hex, two bytes per group, groups separated by one space.
TARNWICK_API void BytesToHex(const std::uint8_t* Data, std::uint32_t Count, std::string& Text);

// Describes the first key (in key order) of a key text. False for an empty
// text, one too long for the counts, a negative Length, text that is not key
// material, or a failed property read; throws
// Exception with the SDK's text when the fresh exports fail.
TARNWICK_API bool GetKeyInfo(const std::string& KeyText, TPGPKeyInfoRec& Info);
TARNWICK_API bool GetKeyInfoFromBuffer(const std::uint8_t* Data, std::int32_t Length, TPGPKeyInfoRec& Info);
TARNWICK_API bool FillSubKeyInfo(KeyObjRef SubKey, TPGPSubKeyInfoRec& Entry, const TPGPKeyInfoRec& Key);

// The day number of an SDK time, through the SDK's own calendar conversion.
TARNWICK_API TDate DateOfSdkTime(PGP_SDK::PGPTime time);

}  // namespace Tarnwick
