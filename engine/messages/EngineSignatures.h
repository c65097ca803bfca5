// Detached signatures the engine makes itself. RNP 0.16 checks a key's
// material (for DSA: p and q prime, at tens of milliseconds) each time it
// signs; here the check is made once for each key in the process
// (SecretKeySigner::Check::Material) and the secret opened with the
// engine's own passphrase derivation. The packet is the one RNP writes: v4,
// binary document, the signing key's hash choice, hashed issuer fingerprint,
// creation time and a signature expiration of 0 (none), unhashed issuer key
// ID, a new-format header. EngineSignatureCount() in core/Diagnostics.h
// counts the signatures made here.
#pragma once

#include <rnp/rnp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/io/InputSource.h"
#include "engine/io/OutputSinks.h"
#include "engine/keys/SecretKeySigner.h"
#include "engine/messages/MessageOptions.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

class DetachedSigner {
 public:
  // The signer of a detached signature by these signers, or null to leave
  // it to RNP: more than one signer, no signing key or one that has no
  // secret here, a secret the engine cannot open (no passphrase,
  // a stub, a protection not read here) or sign with, or material that
  // fails its check. RNP's road then says what it says. A passphrase that
  // does not open the key is kPGPError_BadPassphrase, as on RNP's road.
  // signingKeyOf gives the (sub)key RNP's road signs with for a primary key
  // (null for none), so that both roads choose alike.
  using SigningKeyChoice = std::function<Rnp::Key(rnp_key_handle_t primary)>;
  static std::unique_ptr<DetachedSigner> Prepare(const std::vector<Signer>& signers,
                                                 const SigningKeyChoice& signingKeyOf);

  // Hashes the input to its end and writes the signature packet into sink;
  // the input's failure when it could not be read, else 0.
  SdkAbi::SdkError Write(Io::InputSource& input, Io::OutputSink& sink) const;

 private:
  explicit DetachedSigner(std::unique_ptr<SecretKeySigner> key) : key_(std::move(key)) {}

  std::unique_ptr<SecretKeySigner> key_;
};

}  // namespace TarnwickEngine::Messages
