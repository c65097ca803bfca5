// Signatures of a detached signature block that the engine judges before
// RNP: a v4 signature over a document (type 0x00 or 0x01) whose issuer is
// among none of the keys given is told as RNP tells it (the issuer's key ID,
// the creation time, the hash; no key, not checked) without RNP, which
// would print that it found no key. The rest of the block goes to RNP. The
// engine judges a block only when it reads every packet of it as such a
// signature; otherwise the whole block is RNP's. EngineSignatureCheckCount()
// in core/Diagnostics.h counts the signatures judged here.
#pragma once

#include <rnp/rnp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/io/InputSource.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

class JudgedSignatures {
 public:
  // Reads the signature block from input; null when the block is RNP's to
  // read as a whole (the caller then gives RNP the input from its start).
  static std::unique_ptr<JudgedSignatures> Read(Io::InputSource& input, OperationKeyring& ring);

  // True when no signature is left for RNP.
  bool AllJudged() const noexcept { return forRnp_.empty(); }
  // The packets left for RNP as one input; valid as long as this object.
  rnp_input_t RnpInput();
  // The events of all signatures in the order of the block: the judged ones
  // with RNP's, in their order, between them.
  std::vector<SdkAbi::EventSignatureData> Events(const std::vector<SdkAbi::EventSignatureData>& fromRnp) const;

 private:
  JudgedSignatures() = default;

  std::vector<std::optional<SdkAbi::EventSignatureData>> judged_;  // none: RNP's
  std::vector<std::uint8_t> forRnp_;
  Rnp::Input input_;
};

}  // namespace TarnwickEngine::Messages
