// The algorithms an encode picks: the symmetric cipher all recipients can
// read, and whether the data is worth compressing.
#pragma once

#include <rnp/rnp.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace TarnwickEngine::Messages {

// The symmetric algorithms (RFC 4880 numbers) that a key's holder prefers,
// in their order, from the key's newest valid self-signature on a valid user
// ID (a primary user ID first), else from a direct-key signature. Empty when
// the key states no preference.
std::vector<int> PreferredSymmetricAlgorithms(rnp_key_handle_t primary);

// The preference list inside an RNP signature dump (rnp_signature_packet_to_json):
// the algorithms of the "preferred symmetric algorithms" subpacket (type 11).
std::vector<int> SymmetricAlgorithmsInDump(const std::string& json);

// RNP's name of the strongest symmetric algorithm that every recipient
// allows. A recipient allows what it prefers and TripleDES, which RFC 4880
// (section 13.2) makes implicit in every list; so there is always one.
const char* ChooseSymmetricAlgorithm(const std::vector<std::vector<int>>& recipients);

// How much of the input is tried before deciding on compression.
inline constexpr std::size_t kCompressionSampleSize = 64 * 1024;

// True when a fast deflate of the sample (the start of the input) saves at
// least a quarter of it. Data that saves less (compressed or encrypted
// already, random, media, base64 text) is stored as it is: deflate runs at
// a fraction of the cipher's speed on such data, so compressing it would
// make the encode several times slower for a small gain in size.
bool WorthCompressing(std::span<const std::uint8_t> sample);

}  // namespace TarnwickEngine::Messages
