// The body of a symmetrically encrypted integrity protected data packet
// (RFC 4880, section 5.13), decrypted as it streams in: OpenPGP CFB over the
// whole body with a zero IV, a random prefix whose last two octets repeat
// (the quick check of the session key), the data, and a modification
// detection code: SHA-1 over everything before it.
//
// In CFB decryption each keystream block is the encryption of the ciphertext
// block before it, which is already at hand, so a whole chunk is decrypted
// with one call of the cipher over the ciphertext itself, split across
// threads for large chunks. The data is handed out as it is decrypted, but
// the stream only ends well when the detection code holds: a changed
// message fails at its end, and the caller must not keep what it was given.
#pragma once

#include <botan/block_cipher.h>
#include <botan/hash.h>
#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/messages/PacketStream.h"
#include "engine/openpgp/SymmetricAlgorithms.h"

namespace TarnwickEngine::Decryption {

struct SessionKey {
  std::uint8_t cipher = 0;  // the symmetric algorithm's number (section 9.2)
  Botan::secure_vector<std::uint8_t> key;
};


class IntegrityProtectedData {
 public:
  // The ciphertext decrypted at a time: the first chunk is small, so that a
  // short message costs little; each chunk after a whole one is twice as
  // big, up to a size where threads pay off and memory stays flat. Every
  // size is a multiple of every block size.
  static constexpr std::size_t kFirstChunkSize = std::size_t{64} << 10;
  static constexpr std::size_t kChunkSize = std::size_t{2} << 20;

  // Reads the packet's version and its first chunk. Null when the packet is
  // not version 1, the cipher is not available, the session key fails the
  // quick check (the message is then not for this key, or not whole), or
  // the data does not start with a packet tag. Inside encryption there are
  // only packets; a reader of the plaintext that also takes armor or a
  // cleartext signature must not be handed anything else.
  static std::unique_ptr<IntegrityProtectedData> Open(PacketBody& body, const SessionKey& sessionKey);

  // The start of a body that tells whether a session key is the message's:
  // the version and the random prefix with its repeated octets.
  static constexpr std::size_t kQuickCheckLength = 1 + 16 + 2;
  // True when the session key passes the quick check on that start (at
  // least the version and the cipher's block size plus two octets), so
  // that of several candidate keys only the message's is opened.
  static bool QuickCheck(std::span<const std::uint8_t> start, const SessionKey& sessionKey);

  IntegrityProtectedData(const IntegrityProtectedData&) = delete;
  IntegrityProtectedData& operator=(const IntegrityProtectedData&) = delete;
  ~IntegrityProtectedData();

  // The plaintext: the packets the encryption wrapped, up to length bytes
  // into out, *read of them; 0 at the end. False once the body turned out
  // malformed or changed. Never throws.
  bool Read(std::uint8_t* out, std::size_t length, std::size_t* read) noexcept;

  // Decrypts whatever RNP left unread; true when the whole body was read
  // and its detection code held.
  bool ReadToEnd();

 private:
  IntegrityProtectedData(PacketBody& body, std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers);
  // Decrypts the next chunk; false when the body fails.
  bool Fill();
  // Decrypts the chunk's length bytes into plaintext_ from offset on.
  void Decrypt(std::size_t offset, std::size_t length);
  bool QuickCheckHolds() const;
  bool StartsWithPacket() const;

  PacketBody& body_;
  std::vector<std::unique_ptr<Botan::BlockCipher>> ciphers_;  // one keyed copy per thread
  std::unique_ptr<Botan::HashFunction> hash_;
  const std::size_t blockSize_;
  std::vector<std::uint8_t> ciphertext_;         // the previous block, then the chunk
  Botan::secure_vector<std::uint8_t> keystream_;
  Botan::secure_vector<std::uint8_t> plaintext_;  // held back tail, then the chunk's plaintext
  std::size_t readPosition_ = 0;                 // next byte to hand out
  std::size_t readEnd_ = 0;                      // end of the bytes that may be handed out
  std::size_t prefixLeft_;                       // prefix bytes still to skip
  std::size_t chunk_ = kFirstChunkSize;          // the next chunk's size
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace TarnwickEngine::Decryption
