// The bulk decryption of integrity protected data, under two kinds of input:
// - raw: the bytes are the packet, decrypted with a fixed session key; the
//   reader must fail or finish, never crash, hang or read out of bounds;
// - sealed: the bytes choose a plaintext, a framing and an edit; the
//   plaintext is encrypted as a sender would, the edit applied, and the
//   result must decrypt to exactly the plaintext when the edit changed
//   nothing, and never count as whole when it did.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/messages/Packets.h"

namespace {

using DecryptTest::Bytes;

const Bytes kKey(16, 0x5A);

DecryptTest::Outcome Decrypt(const Bytes& packet) {
  return DecryptTest::Decrypt(packet, TarnwickEngine::Decryption::SessionKey{3, {kKey.begin(), kKey.end()}}, 4096);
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
  const auto framing = (mode & 2) != 0 ? DecryptTest::Framing::PartialChunks : DecryptTest::Framing::FiveOctetLength;
  const Bytes sealed = DecryptTest::Frame(18, DecryptTest::Seal(plaintext, "CAST-128", kKey), framing, 512);
  Bytes edited = sealed;
  const std::size_t position = ((std::size_t{data[1]} << 8) | data[2]) % edited.size();
  switch (data[3] % 4) {
    case 0: break;                                          // unchanged
    case 1: edited[position] ^= static_cast<std::uint8_t>(data[3] | 1); break;
    case 2: edited.resize(position); break;                 // cut
    case 3: edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(position), data[3]); break;
  }
  const DecryptTest::Outcome result = Decrypt(edited);
  if (edited == sealed) {
    if (!result.opened || !result.whole || result.data != plaintext) __builtin_trap();
  } else if (result.whole && result.data != plaintext) {
    __builtin_trap();  // changed data passed as whole
  }
  return 0;
}
