// Decryption of the common message form without RNP's symmetric layer: a
// message of public-key encrypted session keys and one integrity protected
// data packet, binary or armored (the armor decoded as it streams in). The session key is opened here (SessionKeys.h) and
// the data decrypted in bulk (IntegrityProtectedData.h). Literal data, bare
// or compressed, is then written out here (LiteralData.h); RNP reads any
// other plaintext packets (signatures among them) as it would inside the
// encryption.
//
// Anything else (messages encrypted with a passphrase, other
// algorithms, a key that is missing or stays locked, a session key that
// fails its checks) is left to RNP's own decryption, which also says what
// went wrong.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/io/ReadRelay.h"
#include "engine/messages/ArmorReader.h"
#include "engine/messages/IntegrityProtectedData.h"
#include "engine/messages/LiteralData.h"
#include "engine/messages/MessageStreams.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/messages/PacketStream.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

class DirectDecryption {
 public:
  // Null when the message is not of this form or its session key is not
  // opened here; the caller then rewinds the input (kept for that) and
  // hands it to RNP. The keyring's passphrase unlocks the secret key; a
  // hidden recipient (key ID zero) is tried with every secret key of its
  // algorithm. The input stays the caller's and must outlive this object.
  static std::unique_ptr<DirectDecryption> Open(MessageInput& input, OperationKeyring& ring);
  DirectDecryption(const DirectDecryption&) = delete;
  DirectDecryption& operator=(const DirectDecryption&) = delete;
  ~DirectDecryption();

  // The decrypted packets, for RNP to read; a read fails once the data
  // turns out malformed or changed, or the input fails (a read error, a
  // cancel).
  rnp_input_t Plaintext();
  // True when the plaintext is literal data that the engine writes out
  // itself (LiteralData.h); otherwise RNP reads it, from its start, through
  // Plaintext(). Reads the plaintext's start the first time.
  bool WritesLiteralData();
  // Writes the literal data's body to output in place of RNP's run, with the
  // code RNP's run gives for the same outcome.
  rnp_result_t WriteLiteralData(MessageOutput& output);
  // After RNP read what it wanted: true when the encrypted data is whole and
  // unchanged, and the input ends with it (or with its armor, which must be
  // whole and the only armored block).
  bool ReadToEnd();
  // Stops reading ahead, whatever RNP made of the plaintext: the input (its
  // failure, its observer) is the caller's again once this returns. Call it
  // before looking at the input after RNP's run.
  void Stop() noexcept;
  // True once the encrypted data was read whole and its detection code
  // failed: the message was changed. A short message is known to be so
  // once Open returns.
  bool Changed() noexcept { return data_ != nullptr && data_->Changed(); }
  // For a message known to be changed before its plaintext is read: reads
  // what follows the encrypted data; true when the input ends there (and
  // its armor, whole, with it). The data is stopped.
  bool EndsAfterData();
  // True once the armor around the message turned out malformed.
  bool ArmorFailed() const noexcept { return armor_ != nullptr && armor_->Failed(); }

 private:
  DirectDecryption(MessageInput& input, bool armored);
  static bool ReadPlaintext(void* context, void* buffer, std::size_t length, std::size_t* read);
  // The decrypted data read on; false (and stopped) once it failed.
  bool ReadData(std::uint8_t* out, std::size_t length, std::size_t* read);
  // Before the data is read past its first chunk: the input's observer is
  // told through the relay from then on.
  void ReadAhead();
  // True once the input or its armor failed; asked where the input is read.
  bool SourceFailed() const noexcept { return ArmorFailed() || input_.Failure() != 0; }

  MessageInput& input_;
  // While the data is read ahead on other threads: the observer's counts, told here.
  std::optional<Io::ReadRelay> relay_;
  std::unique_ptr<Decryption::ArmorReader> armor_;
  std::unique_ptr<Decryption::ByteSource> source_;
  std::unique_ptr<Decryption::PacketBody> body_;
  std::unique_ptr<Decryption::IntegrityProtectedData> data_;
  Rnp::Input plaintext_;
  // The plaintext's start, read to look for literal data: given first to RNP.
  std::vector<std::uint8_t> start_;
  std::size_t startGiven_ = 0;
  bool literalLooked_ = false;
  std::unique_ptr<Decryption::LiteralData> literal_;
};

}  // namespace TarnwickEngine::Messages
