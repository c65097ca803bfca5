// The options of PGPEncode and PGPDecode, sorted into what each call does.
// Options may come in any order. Exactly one input and (where one is taken)
// one output; a later armor, compression, version, passphrase or event
// handler option overrides an earlier one; options meant for other calls are
// passed over. A missing required option is kPGPError_OptionNotFound, a
// contradiction kPGPError_BadParams.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Option.h"
#include "engine/core/SecretBytes.h"
#include "engine/io/OutputSinks.h"
#include "engine/keys/KeyDB.h"
#include "engine/keys/KeySets.h"
#include "engine/messages/MessageStreams.h"
#include "engine/messages/OperationKeyring.h"

namespace TarnwickEngine::Messages {

struct Signer {
  KeyInDB key;
  std::optional<SecretBytes> passphrase;  // from the signer's own sub-options, else the call's
};

// PGPEncode:
//   PGPOInputBuffer | PGPOInputFile                  required
//   PGPOAllocatedOutputBuffer | PGPOOutputFile       required
//   PGPOEncryptToKeySet (any number: all their keys) encrypt to these keys
//   PGPOSignWithKey (one per signer), each with an optional PGPOPassphrase(Buffer)
//   PGPODetachedSig (without sub-options)            a detached signature: needs
//                                                    a signer, takes no recipient
//   PGPOArmorOutput (default off), PGPOCompression (default on), PGPOVersionString
//   PGPOPassphrase | PGPOPassphraseBuffer            for signers without their own
//   PGPOEventHandler                                 told of progress (Progress.h)
// With neither recipients nor signers there is nothing to make: kPGPError_BadParams.
struct EncodeRequest {
  InputSpec input;
  OutputSpec output;
  std::vector<std::shared_ptr<KeySet>> recipients;
  std::vector<Signer> signers;
  bool detached = false;
  bool armor = false;
  bool compress = true;
  std::string version;
  std::optional<EventHandlerValue> handler;
};
EncodeRequest ReadEncodeOptions(const OptionSequence& options);

// PGPDecode:
//   PGPOInputBuffer | PGPOInputFile                  required: the message, or in a
//                                                    detached check the signature
//   PGPOAllocatedOutputBuffer | PGPOOutputFile       required to decode a message;
//                                                    refused in a detached check
//   PGPODetachedSig holding one input option         the signed data of a detached check
//   PGPOKeySetRef | PGPOKeyDBRef (any number)        keys for decryption and verification
//   PGPOEventHandler                                 told of progress and of each signature
//   PGPOPassphrase | PGPOPassphraseBuffer            unlocks the decrypting key
struct DecodeRequest {
  InputSpec input;
  std::optional<OutputSpec> output;
  std::optional<InputSpec> signedData;  // set for a detached check
  std::vector<KeySource> keys;
  std::optional<EventHandlerValue> handler;
  std::optional<SecretBytes> passphrase;
};
DecodeRequest ReadDecodeOptions(const OptionSequence& options);

}  // namespace TarnwickEngine::Messages
