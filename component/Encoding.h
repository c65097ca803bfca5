// Turning data into OpenPGP messages and detached signatures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/TarnwickCore.h"

namespace Tarnwick {

// A block of the component's memory, or none.
using TBlock = std::optional<std::string>;

// A copy of Length bytes at Buffer; empty for a null buffer or a length of 0 or less.
TARNWICK_API std::string BufferToString(const void* Buffer, std::int32_t Length);

// The system's directory for temporary files, ending with "/".
TARNWICK_API std::string GetTempDir();
// A new empty file (mode 0600) in GetTempDir() whose name begins with Prefix;
// its full path, or empty when it cannot be made. The file is never deleted here.
TARNWICK_API std::string GetTempFile(const std::string& Prefix);

// Encrypts to the keys of Keys (unless Detached), signs with the first key of
// each SignKeys text (when SignKeys and Passphrases match in number and the
// first signer is not empty), or makes a detached signature. Source is the
// data or, with InputIsFile, its path. With OutputIsFile, Output names the
// file to write (empty: a new temporary file, removed again on failure);
// otherwise it receives the message. A relative file name means the file in
// the current working folder; with OutputIsFile, Output receives the full path
// of the file written. True when the SDK encoded; Output is unchanged on false. A text longer than the buffer calls count (2^31 - 1
// bytes) gives false: it is never cut down.
// Throws ERangeError for an empty Source, key text, signer or passphrase.
TARNWICK_API bool EncodeData(const std::vector<std::string>& Keys, const std::string& Source, bool InputIsFile,
                             std::string& Output, bool OutputIsFile, const std::vector<std::string>& SignKeys,
                             const std::vector<std::string>& Passphrases, bool Armor, bool Detached);

// A detached signature by the first key of KeyPair over Source.
TARNWICK_API bool SignDetached(const std::string& KeyPair, const std::string& Passphrase, const std::string& Source,
                               bool InputIsFile, std::string& Output, bool OutputIsFile, bool Armor);

// The worker behind EncodeData, on (pointer, length) pairs. A negative length,
// or an OutLength beyond what OutBuffer holds, gives false.
TARNWICK_API bool EncodeBuffers(const std::vector<const std::uint8_t*>& KeyBuffers,
                                const std::vector<std::uint32_t>& KeyLengths, const std::uint8_t* SourceBuffer,
                                std::int32_t SourceLength, bool InputIsFile, TBlock& OutBuffer, std::int32_t& OutLength,
                                bool OutputIsFile, const std::vector<const std::uint8_t*>& SignKeyBuffers,
                                const std::vector<std::uint32_t>& SignKeyLengths,
                                const std::vector<const std::uint8_t*>& PassphraseBuffers,
                                const std::vector<std::uint32_t>& PassphraseLengths, bool Armor, bool Detached);

}  // namespace Tarnwick
