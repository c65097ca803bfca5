// The packets of the ASCII-armored blocks in a text (RFC 4880, section 6.2),
// the whole text at once: text before, between and after the blocks is passed
// over; each block is its "-----BEGIN PGP ...-----" line, header lines up to a
// blank line (or the first line of base64), base64 lines, an optional CRC-24
// line, and the END line of the same title. The bytes stay in wiped memory:
// a key text may hold an unprotected secret key.
#pragma once

#include <botan/secmem.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace TarnwickEngine::OpenPgp {

// The bytes of every block, one after the other; none when the text holds no
// block, or a block is malformed: a character outside the alphabet, padding
// that does not end the data, a CRC that does not match, no END line.
std::optional<Botan::secure_vector<std::uint8_t>> DecodeArmoredBlocks(std::string_view text);

}  // namespace TarnwickEngine::OpenPgp
