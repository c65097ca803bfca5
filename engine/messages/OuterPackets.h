// The outer packets of a binary message as they stream towards the reader
// that decrypts and unpacks them (RNP): they are passed on unchanged, and
// checked on the way to form exactly one OpenPGP message (RFC 4880, section
// 11.3) that ends where the input ends. Trailing bytes, a second message or
// a second encrypted packet, and a packet whose length runs past the end or
// stops short of it are all refused, as GnuPG refuses them; the reader alone
// would stop at the end of the first message and never see them.
//
// A session-key packet whose recipient is hidden (key ID zero) is passed on
// once for each candidate key, each copy naming that key, so that a reader
// that looks keys up by key ID tries all of them in turn (for the first few
// such packets of a message).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/messages/PacketStream.h"

namespace TarnwickEngine::Decryption {

// The order of outer packet tags one message may have: session keys then
// one encrypted packet; compressed or literal data; one-pass signatures
// around one of those with as many signatures after it; or signatures
// before one. Marker packets may stand anywhere and are passed over.
class MessageGrammar {
 public:
  // False once the tag cannot continue a message.
  bool Accept(std::uint8_t tag);
  // True when the tags so far make a whole message.
  bool Complete() const;

 private:
  enum class State { Start, Signatures, SessionKeys, Data, Broken };
  State state_ = State::Start;
  std::size_t onePass_ = 0;    // one-pass signatures before the data
  std::size_t closing_ = 0;    // signatures after it
};

class OuterPackets {
 public:
  using KeyId = std::array<std::uint8_t, 8>;
  // The key IDs to try for a hidden recipient of the public-key algorithm
  // given (RFC 4880 number); asked at most once per packet.
  using Candidates = std::function<std::vector<KeyId>(std::uint8_t algorithm)>;

  OuterPackets(ReadFunction read, Candidates candidates);
  OuterPackets(const OuterPackets&) = delete;
  OuterPackets& operator=(const OuterPackets&) = delete;

  // The message as the reader should see it, up to length bytes into out,
  // *read of them; 0 at the end. False once the message turned out
  // malformed. Never throws.
  bool Read(std::uint8_t* out, std::size_t length, std::size_t* read) noexcept;

  // Reads whatever the reader left; true when the input was one whole
  // message and nothing more.
  bool ReadToEnd() noexcept;

  // The session-key packets that went by before the encrypted data.
  struct SessionKeyPackets {
    // A version 3 public-key packet held whole: its body as the message has
    // it, and the key IDs the copies passed on name (the one it names, or a
    // hidden recipient's candidates).
    struct PublicKey {
      std::vector<std::uint8_t> body;
      std::vector<KeyId> passedAs;
    };
    std::vector<PublicKey> publicKey;
    // Passphrase packets, and public-key packets passed on as they are
    // (another version, too large, in parts).
    std::size_t others = 0;
    // True once the encrypted data's header followed them.
    bool complete = false;
  };
  const SessionKeyPackets& SessionKeys() const noexcept { return sessionKeys_; }

  // True when a session-key packet with a hidden recipient went by.
  bool HiddenRecipient() const noexcept { return hidden_; }
  // The key IDs the public-key session-key packets so far name, in order
  // (zero for a hidden recipient), as the message has them.
  const std::vector<KeyId>& Recipients() const noexcept { return recipients_; }

 private:
  bool Next();
  bool NextPacket();
  bool NextChunk();
  void Queue(const std::uint8_t* bytes, std::size_t length);

  ByteSource source_;
  Candidates candidates_;
  MessageGrammar grammar_;
  std::vector<std::uint8_t> queued_;  // headers and held packets still to give out
  std::size_t queuedAt_ = 0;
  std::uint64_t bodyLeft_ = 0;         // of the current chunk
  bool morePartsFollow_ = false;
  bool toEndOfInput_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool hidden_ = false;
  std::vector<KeyId> recipients_;
  SessionKeyPackets sessionKeys_;
  std::size_t hiddenPackets_ = 0;
};

}  // namespace TarnwickEngine::Decryption
