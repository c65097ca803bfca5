// PGPDecode (see Messages.h).
#include <rnp/rnp_err.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Context.h"
#include "engine/core/EngineError.h"
#include "engine/core/OptionLists.h"
#include "engine/io/OutputSinks.h"
#include "engine/messages/CheckedInput.h"
#include "engine/messages/DetachedSignatureCheck.h"
#include "engine/messages/DirectDecryption.h"
#include "engine/messages/InputForm.h"
#include "engine/messages/MessageOptions.h"
#include "engine/messages/Messages.h"
#include "engine/messages/MessageStreams.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/messages/Progress.h"
#include "engine/messages/SessionKeyVerdict.h"
#include "engine/messages/SignatureEvents.h"
#include "engine/rnp/RnpOperations.h"
#include "engine/rnp/RnpSupport.h"
#include "platform/Environment.h"

namespace TarnwickEngine {
namespace Messages {
namespace {

std::vector<SdkAbi::EventSignatureData> ReadSignatures(rnp_op_verify_t op, const OperationKeyring& ring) {
  std::vector<SdkAbi::EventSignatureData> signatures;
  std::size_t count = 0;
  if (rnp_op_verify_get_signature_count(op, &count) != RNP_SUCCESS) return signatures;
  for (std::size_t index = 0; index < count; ++index) {
    rnp_op_verify_signature_t signature = nullptr;
    if (rnp_op_verify_get_signature_at(op, index, &signature) != RNP_SUCCESS || signature == nullptr) continue;
    signatures.push_back(DescribeSignature(signature, ring));
  }
  return signatures;
}

// Reads the input to its end, so that a failing read fails the call as it
// would on RNP's road.
void DrainInput(Io::InputSource& input) {
  std::vector<std::uint8_t> piece(std::size_t{64} << 10);
  while (input.ReadBytes(piece.data(), piece.size()) != 0) {
  }
}

// True for data encrypted without integrity protection: whoever could change
// the message could have changed it unnoticed.
bool WithoutIntegrityProtection(rnp_op_verify_t op) {
  char* rawMode = nullptr;
  char* rawCipher = nullptr;
  bool valid = false;
  const rnp_result_t result = rnp_op_verify_get_protection_info(op, &rawMode, &rawCipher, &valid);
  rnp_buffer_destroy(rawCipher);
  return Rnp::TakeString(result, rawMode) == "cfb";
}

// True when RNP opened the message's session key and the data carries an
// integrity check that did not hold (or was never reached).
bool OpenedButNotValidated(rnp_op_verify_t op) {
  rnp_recipient_handle_t recipient = nullptr;
  rnp_symenc_handle_t symenc = nullptr;
  if (rnp_op_verify_get_used_recipient(op, &recipient) != RNP_SUCCESS) recipient = nullptr;
  if (rnp_op_verify_get_used_symenc(op, &symenc) != RNP_SUCCESS) symenc = nullptr;
  if (recipient == nullptr && symenc == nullptr) return false;
  char* rawMode = nullptr;
  bool valid = false;
  const rnp_result_t result = rnp_op_verify_get_protection_info(op, &rawMode, nullptr, &valid);
  const std::string mode = Rnp::TakeString(result, rawMode);
  return !mode.empty() && mode != "none" && mode != "cfb" && !valid;
}

// Tells the handler whom the message was for; the call fails whatever it answers.
void TellRecipients(SdkAbi::ContextRef context, const std::optional<EventHandlerValue>& handler,
                    const CheckedInput* checked) {
  if (!handler || handler->handler == nullptr || checked == nullptr) return;
  SdkAbi::Event event = RecipientsEvent(checked->Recipients());
  handler->handler(context, &event, handler->userValue);
}

// Stored files of that kind are read only when the caller's environment says
// so explicitly.
bool UnprotectedAllowed() { return Platform::EnvironmentFlagSet("TARNWICK_ALLOW_UNPROTECTED"); }

// True when the passphrase unlocks one of the keys RNP asked it for: RNP
// then failed for another reason than the passphrase.
bool PassphraseUnlocksRequestedKey(const OperationKeyring& ring, const std::optional<SecretBytes>& passphrase) {
  if (!passphrase) return false;
  for (const std::string& fingerprint : ring.PassphraseRequests()) {
    const Rnp::Key key = Rnp::Locate(ring.Ffi(), fingerprint);
    if (key == nullptr) continue;
    try {
      const Rnp::UnlockedKey unlocked(key.get(), passphrase->Data(), passphrase->Size(), true);
      return true;
    } catch (const EngineError&) {
    }
  }
  return false;
}

// The code for a decode that RNP did not finish.
// A hidden recipient is tried with every key of its algorithm: one that
// opens with the passphrase but not the message is simply not its key.
SdkAbi::SdkError DecodeFailure(rnp_result_t result, const OperationKeyring& ring,
                               const std::optional<SecretBytes>& passphrase, bool hiddenRecipient) {
  switch (result) {
    case RNP_ERROR_BAD_PASSWORD:
      return kPGPError_BadPassphrase;
    case RNP_ERROR_NO_SUITABLE_KEY:
    case RNP_ERROR_KEY_NOT_FOUND:
    case RNP_ERROR_DECRYPT_FAILED:
      if (ring.PassphraseRequests().empty()) return kPGPError_SecretKeyNotFound;
      if (!PassphraseUnlocksRequestedKey(ring, passphrase)) return kPGPError_BadPassphrase;
      return hiddenRecipient ? kPGPError_SecretKeyNotFound : kPGPError_CorruptData;
    case RNP_ERROR_OUT_OF_MEMORY:
      return kPGPError_OutOfMemory;
    case RNP_ERROR_NOT_SUPPORTED:
    case RNP_ERROR_NOT_IMPLEMENTED:
      return kPGPError_UnsupportedAlgorithm;
    default:
      return kPGPError_CorruptData;
  }
}

// The failures told before RNP reads the message, for which RNP would print
// its own diagnostics; none when the message is RNP's to judge. The codes
// are the ones the failure gives after RNP's run.
std::optional<SdkAbi::SdkError> FailureBeforeRnp(SdkAbi::ContextRef context, const DecodeRequest& request,
                                                 MessageInput& input, DirectDecryption* direct,
                                                 CheckedInput* checked, OperationKeyring& ring) {
  // Changed, or not one whole message: the data is not read either way.
  if (direct != nullptr && direct->Changed()) {
    const bool alone = direct->EndsAfterData();
    direct->Stop();
    if (input.Failure() != 0) return input.Failure();
    return alone ? kPGPError_IntegrityCheckFailed : kPGPError_CorruptData;
  }
  if (checked == nullptr) return std::nullopt;
  const std::size_t start = checked->ReadStart();
  if (input.Failure() != 0) return input.Failure();
  // Armor around no packet at all holds no message either.
  if (checked->Malformed() || start == 0) return kPGPError_CorruptData;
  switch (JudgeSessionKeys(checked->SessionKeys(), ring)) {
    case SessionKeyVerdict::NoSecretKey:
      TellRecipients(context, request.handler, checked);
      return kPGPError_SecretKeyNotFound;
    case SessionKeyVerdict::PassphraseFails:
      return kPGPError_BadPassphrase;
    case SessionKeyVerdict::Unsure:
      break;
  }
  return std::nullopt;
}

SdkAbi::SdkError DecodeMessage(SdkAbi::ContextRef context, const DecodeRequest& request) {
  OperationKeyring ring;
  ring.LendOnRequest(request.keys);
  ring.AnswerPassphraseRequests(request.passphrase ? &*request.passphrase : nullptr);

  // The input is read once: the bytes the bulk road looks at are kept and
  // given to RNP again when that road does not open the message.
  MessageInput input(request.input, MessageInput::AtFailure::FailRead);
  if (input.KnownSize() == 0) return kPGPError_EmptyInput;
  if (HoldsNoOpenPgp(input) || CutShort(input)) return kPGPError_CorruptData;
  if (request.signedData && HoldsNoSignature(input)) return kPGPError_CorruptData;
  std::unique_ptr<MessageInput> signedData;
  if (request.signedData) {
    signedData = std::make_unique<MessageInput>(*request.signedData, MessageInput::AtFailure::FailRead);
  }
  Progress progress(context, request.handler);
  progress.Watch(input);
  if (signedData != nullptr) progress.Watch(*signedData);
  if (const SdkAbi::SdkError cancelled = progress.Start()) return cancelled;
  std::unique_ptr<DirectDecryption> direct;
  if (!request.signedData) {
    input.KeepForRewind();
    direct = DirectDecryption::Open(input, ring);
    if (direct == nullptr) input.Rewind();
    input.StopKeeping();
  }
  // Signatures by keys not given are told without RNP, which prints on them.
  std::unique_ptr<JudgedSignatures> judged;
  if (signedData != nullptr) {
    input.KeepForRewind();
    judged = JudgedSignatures::Read(input, ring);
    if (judged == nullptr) input.Rewind();
    input.StopKeeping();
  }
  std::unique_ptr<CheckedInput> checked;
  if (direct == nullptr && !request.signedData) checked = CheckedInput::Over(input, ring);
  if (const auto failure = FailureBeforeRnp(context, request, input, direct.get(), checked.get(), ring)) {
    return *failure;
  }
  std::unique_ptr<OutputChain> chain;
  std::unique_ptr<MessageOutput> output;
  std::vector<SdkAbi::EventSignatureData> signatures;
  rnp_result_t result = RNP_SUCCESS;
  bool unprotected = false;
  bool changed = false;
  if (judged != nullptr && judged->AllJudged()) {
    // RNP reads the signed data to its end whatever it finds: so does this road.
    DrainInput(*signedData);
    signatures = judged->Events({});
  } else {
    rnp_op_verify_t raw = nullptr;
    const rnp_input_t source = direct != nullptr    ? direct->Plaintext()
                               : judged != nullptr  ? judged->RnpInput()
                               : checked != nullptr ? checked->Handle()
                                                    : input.Handle();
    if (signedData != nullptr) {
      Rnp::Require(rnp_op_verify_detached_create(&raw, ring.Ffi(), signedData->Handle(), source));
    } else {
      chain = std::make_unique<OutputChain>(*request.output, std::nullopt, std::string());
      output = std::make_unique<MessageOutput>(chain->Entry());
      Rnp::Require(rnp_op_verify_create(&raw, ring.Ffi(), source, output->Handle()));
    }
    const VerifyOp op(raw);
    // Signatures are reported, not judged: decrypted data whose integrity
    // check holds is delivered whatever its signatures say.
    if (!request.signedData) Rnp::Require(rnp_op_verify_set_flags(op.get(), RNP_VERIFY_IGNORE_SIGS_ON_DECRYPT));
    // Literal data after bulk decryption is written out without RNP.
    result = direct != nullptr && direct->WritesLiteralData() ? direct->WriteLiteralData(*output)
                                                              : rnp_op_verify_execute(op.get());
    signatures = ReadSignatures(op.get(), ring);
    if (judged != nullptr) signatures = judged->Events(signatures);
    // After bulk decryption RNP saw plaintext only: a message without
    // signatures is no failure there, and the data counts once its
    // detection code holds.
    if (direct != nullptr && result == RNP_ERROR_NO_SIGNATURES_FOUND) result = RNP_SUCCESS;
    const bool dataRead = result == RNP_SUCCESS || result == RNP_ERROR_SIGNATURE_INVALID;
    // Encrypted data that opened with its key and then failed was changed,
    // unless it is not whole: the rest is read to tell the two apart (not
    // when the output stopped the call).
    const bool outputFailed = output != nullptr && output->Failure() != 0;
    if (direct != nullptr && (dataRead || !outputFailed) && !direct->ReadToEnd()) result = RNP_ERROR_BAD_STATE;
    if (direct != nullptr) direct->Stop();
    if (dataRead && checked != nullptr && !checked->ReadToEnd()) result = RNP_ERROR_BAD_STATE;
    if (!dataRead && !outputFailed && input.Failure() == 0 && checked != nullptr && OpenedButNotValidated(op.get())) {
      changed = checked->ReadToEnd();
    }
    changed = changed || (direct != nullptr && direct->Changed());
    unprotected = direct == nullptr && !request.signedData && WithoutIntegrityProtection(op.get()) &&
                  !UnprotectedAllowed();
  }
  if (output != nullptr) output->Finish();
  if (output != nullptr && output->Failure() != 0) return output->Failure();
  if (input.Failure() != 0) return input.Failure();
  // Whatever RNP made of it, a message that is not one whole message is corrupt.
  if (checked != nullptr && checked->Malformed()) return kPGPError_CorruptData;
  if (direct != nullptr && direct->ArmorFailed()) return kPGPError_CorruptData;
  if (changed) return kPGPError_IntegrityCheckFailed;
  if (signedData != nullptr && signedData->Failure() != 0) return signedData->Failure();

  // Signed data that was read to its end but whose signatures do not hold
  // is a finished decode; the events say what the signatures are worth.
  const bool finished = result == RNP_SUCCESS || (result == RNP_ERROR_SIGNATURE_INVALID && !signatures.empty());
  if (request.signedData) {
    // Whatever RNP made of it (an encrypted message asks for a key), input
    // that yields no signature to check is not a detached signature.
    if (!finished || signatures.empty()) return kPGPError_CorruptData;
  } else if (!finished) {
    const SdkAbi::SdkError failure =
        DecodeFailure(result, ring, request.passphrase, checked != nullptr && checked->HiddenRecipient());
    // Data without integrity protection that fails to read has most likely been changed.
    if (unprotected && failure == kPGPError_CorruptData) return kPGPError_NotIntegrityProtected;
    if (failure == kPGPError_SecretKeyNotFound) TellRecipients(context, request.handler, checked.get());
    return failure;
  }
  // Refused whatever it decrypted to.
  if (unprotected) return kPGPError_NotIntegrityProtected;

  if (const SdkAbi::SdkError cancelled = progress.Finish()) return cancelled;
  if (request.handler) {
    for (const SdkAbi::EventSignatureData& signature : signatures) {
      SdkAbi::Event event = SignatureEvent(signature);
      const SdkAbi::SdkError answer = request.handler->handler(context, &event, request.handler->userValue);
      if (answer != kPGPError_NoError) return answer;
    }
  }
  if (chain != nullptr) chain->Commit();
  return kPGPError_NoError;
}

}  // namespace
}  // namespace Messages

SdkAbi::SdkError Decode(SdkAbi::ContextRef context, const OptionListArgs& args) {
  const OptionSequence options = CollectOptions(args);
  RequireContext(context);
  return Messages::DecodeMessage(context, Messages::ReadDecodeOptions(options));
}

}  // namespace TarnwickEngine
