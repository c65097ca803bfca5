// The bulk decryption of integrity protected data, under two kinds of input:
// - raw: the bytes are the packet, decrypted with a fixed session key; the
//   reader must fail or finish, never crash, hang or read out of bounds;
// - sealed: the bytes choose a plaintext, a framing and an edit; the
//   plaintext is encrypted as a sender would, the edit applied, and the
//   result must decrypt to exactly the plaintext when the edit changed
//   nothing, and never count as whole when it did.
#include <botan/cipher_mode.h>
#include <botan/hash.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/decrypt/IntegrityProtectedData.h"

namespace {

using namespace TarnwickEngine::Decryption;
using Bytes = std::vector<std::uint8_t>;

const Bytes kKey(16, 0x5A);

struct Result {
  bool opened = false;
  bool whole = false;
  Bytes data;
};

Result Decrypt(const Bytes& packet) {
  std::size_t at = 0;
  ByteSource source([&](std::uint8_t* out, std::size_t length) {
    const std::size_t given = std::min(length, packet.size() - at);
    if (given > 0) std::memcpy(out, packet.data() + at, given);
    at += given;
    return given;
  });
  Result result;
  PacketHeader header;
  if (!ReadPacketHeader(source, header) || header.tag != 18) return result;
  PacketBody body(source, header);
  const SessionKey key{3, {kKey.begin(), kKey.end()}};
  const auto data = IntegrityProtectedData::Open(body, key);
  if (data == nullptr) return result;
  result.opened = true;
  std::uint8_t piece[4096];
  for (std::size_t got = 0; data->Read(piece, sizeof piece, &got) && got > 0;) {
    result.data.insert(result.data.end(), piece, piece + got);
  }
  result.whole = data->ReadToEnd();
  return result;
}

Bytes Seal(const Bytes& plaintext, bool partial) {
  auto mode = Botan::Cipher_Mode::create_or_throw("CAST-128/CFB", Botan::ENCRYPTION);
  Botan::secure_vector<std::uint8_t> data(8, 0x11);
  data.push_back(0x11);
  data.push_back(0x11);
  data.insert(data.end(), plaintext.begin(), plaintext.end());
  data.push_back(0xD3);
  data.push_back(0x14);
  auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  sha1->update(data);
  const auto digest = sha1->final();
  data.insert(data.end(), digest.begin(), digest.end());
  mode->set_key(kKey);
  mode->start(Bytes(8, 0));
  mode->finish(data);
  Bytes body(data.size() + 1, 1);
  std::copy(data.begin(), data.end(), body.begin() + 1);

  Bytes packet{0xD2};
  std::size_t at = 0;
  if (partial) {
    for (; body.size() - at > 512; at += 512) {
      packet.push_back(0xE9);
      packet.insert(packet.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                    body.begin() + static_cast<std::ptrdiff_t>(at + 512));
    }
  }
  const std::size_t rest = body.size() - at;
  packet.push_back(0xFF);
  for (int shift = 24; shift >= 0; shift -= 8) packet.push_back(static_cast<std::uint8_t>(rest >> shift));
  packet.insert(packet.end(), body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t mode = data[0];
  if ((mode & 1) == 0) {
    Decrypt(Bytes(data + 1, data + size));
    return 0;
  }
  // data[1..2]: where the edit goes; data[3]: what it does; the rest: the plaintext.
  Bytes plaintext(data + 4, data + size);
  if (!plaintext.empty()) plaintext[0] |= 0x80;  // packets, as a sender encrypts them
  const Bytes sealed = Seal(plaintext, (mode & 2) != 0);
  Bytes edited = sealed;
  const std::size_t position = ((std::size_t{data[1]} << 8) | data[2]) % edited.size();
  switch (data[3] % 4) {
    case 0: break;                                          // unchanged
    case 1: edited[position] ^= static_cast<std::uint8_t>(data[3] | 1); break;
    case 2: edited.resize(position); break;                 // cut
    case 3: edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(position), data[3]); break;
  }
  const Result result = Decrypt(edited);
  if (edited == sealed) {
    if (!result.opened || !result.whole || result.data != plaintext) __builtin_trap();
  } else if (result.whole && result.data != plaintext) {
    __builtin_trap();  // changed data passed as whole
  }
  return 0;
}
