// Decryption of the common message form without RNP's symmetric layer: a
// binary message of public-key encrypted session keys and one integrity
// protected data packet. The session key is opened here (SessionKeys.h) and
// the data decrypted in bulk (IntegrityProtectedData.h); RNP then reads the
// plaintext packets (compression, literal data, signatures) as it would
// inside the encryption.
//
// Anything else (armor, messages encrypted with a passphrase, other
// algorithms, a key that is missing or stays locked, a session key that
// fails its checks) is left to RNP's own decryption, which also says what
// went wrong.
#pragma once

#include <memory>

#include "engine/abi/SdkAbi.h"
#include "engine/core/keys/RnpSupport.h"
#include "engine/core/messages/MessageStreams.h"
#include "engine/core/messages/OperationKeyring.h"
#include "engine/decrypt/IntegrityProtectedData.h"
#include "engine/decrypt/PacketStream.h"

namespace TarnwickEngine::Messages {

class DirectDecryption {
 public:
  // Null when the message is not of this form or its session key is not
  // opened here; the input is then read again from its start by RNP.
  // The keyring's passphrase unlocks the secret key.
  static std::unique_ptr<DirectDecryption> Open(const InputSpec& spec, OperationKeyring& ring);
  DirectDecryption(const DirectDecryption&) = delete;
  DirectDecryption& operator=(const DirectDecryption&) = delete;
  ~DirectDecryption();

  // The decrypted packets, for RNP to read; a read fails once the data
  // turns out malformed or changed.
  rnp_input_t Plaintext();
  // After RNP read what it wanted: true when the encrypted data is whole and unchanged.
  bool ReadToEnd() { return data_->ReadToEnd(); }
  // kPGPError_FileOpenFailed after a read error of the input file, else 0.
  SdkAbi::SdkError InputFailure() const noexcept { return input_->Failure(); }

 private:
  explicit DirectDecryption(const InputSpec& spec);
  static bool ReadPlaintext(void* context, void* buffer, std::size_t length, std::size_t* read);

  std::unique_ptr<MessageInput> input_;
  std::unique_ptr<Decryption::ByteSource> source_;
  std::unique_ptr<Decryption::PacketBody> body_;
  std::unique_ptr<Decryption::IntegrityProtectedData> data_;
  Rnp::Input plaintext_;
};

}  // namespace TarnwickEngine::Messages
