// RNP's road into a decode: the message on its way to RNP, armor decoded
// here and outer packets checked (decrypt/OuterPackets.h), because RNP
// stops reading at the end of the first message and would never see what
// follows it. A hidden recipient reaches RNP once for each secret key of
// its algorithm in the keyring's sources, so that RNP tries them all.
#pragma once

#include <botan/secmem.h>

#include <cstdint>
#include <memory>

#include "engine/messages/ArmorReader.h"
#include "engine/messages/MessageStreams.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/messages/OuterPackets.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

class CheckedInput {
 public:
  // Null for input that RNP is given as it is: a cleartext signature, or
  // what is neither binary nor an armored message (RNP then refuses it).
  // The input and the keyring must outlive this object.
  static std::unique_ptr<CheckedInput> Over(MessageInput& input, OperationKeyring& ring);
  CheckedInput(const CheckedInput&) = delete;
  CheckedInput& operator=(const CheckedInput&) = delete;
  ~CheckedInput();

  // Reads the message's start ahead (RNP gets it first, as it is): a
  // message malformed there, or an input failing there, is known before
  // RNP reads a byte, and so are the session-key packets of any message
  // whose encrypted data starts there. The number of bytes read ahead: 0
  // for a message that holds no packet at all (or once malformed).
  std::size_t ReadStart();
  // The message for RNP; a read fails once it turns out malformed.
  rnp_input_t Handle();
  // True once a read failed because the message is malformed.
  bool Malformed() const noexcept { return malformed_; }
  // After RNP read what it wanted: true when the input held exactly one
  // whole message, and the armor (if any) was whole.
  bool ReadToEnd();
  bool HiddenRecipient() const noexcept { return packets_->HiddenRecipient(); }
  const std::vector<Decryption::OuterPackets::KeyId>& Recipients() const noexcept { return packets_->Recipients(); }
  const Decryption::OuterPackets::SessionKeyPackets& SessionKeys() const noexcept { return packets_->SessionKeys(); }

 private:
  CheckedInput(MessageInput& input, OperationKeyring& ring, bool armored);
  static bool Read(void* context, void* buffer, std::size_t length, std::size_t* read);
  bool ReadChecked(std::uint8_t* out, std::size_t length, std::size_t* read);

  MessageInput& input_;
  std::unique_ptr<Decryption::ArmorReader> armor_;
  std::unique_ptr<Decryption::OuterPackets> packets_;
  Rnp::Input handle_;
  bool malformed_ = false;
  Botan::secure_vector<std::uint8_t> start_;  // read ahead, not yet given to RNP
  std::size_t startAt_ = 0;
};

}  // namespace TarnwickEngine::Messages
