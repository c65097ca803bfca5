#include "component/Decoding.h"

#include <cstring>

#include "component/Counts.h"
#include "component/KeyImport.h"
#include "component/KeyInfo.h"
#include "component/MessageParts.h"
#include "component/SdkHandles.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;

using MessageParts::AddRequired;
using MessageParts::BytesOf;

constexpr std::int32_t kFingerprintProperty = 1;
constexpr SdkError kBufferTooSmall = -11491;

std::string SignerFingerprint(KeyObjRef key) {
  std::vector<std::uint8_t> buffer(255);
  std::uint32_t length = 0;
  std::string text;
  if (PGPGetKeyPropertyBuffer(key, kFingerprintProperty, 254, buffer.data(), &length) == 0) {
    BytesToHex(buffer.data(), std::min<std::uint32_t>(length, 254), text);
  }
  return text;
}

std::string SignerUserID(KeyObjRef key) {
  std::vector<char> buffer(255);
  std::uint32_t size = 254;
  std::uint32_t length = 0;
  SdkError result = PGPGetPrimaryUserIDNameBuffer(key, size, buffer.data(), &length);
  if (result == kBufferTooSmall) {
    buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
    size = length;
    result = PGPGetPrimaryUserIDNameBuffer(key, size, buffer.data(), &length);
  }
  if (result != 0) return {};
  return std::string(buffer.data(), strnlen(buffer.data(), std::min<std::size_t>(length, size)));
}

// A signer record for an event: none for an event without a creation time.
void AddSigner(const SdkAbi::EventSignatureData& event, TSigners& signers) {
  if (event.creationTime == 0) return;
  TSignerInfo& signer = signers.emplace_back();
  signer.KeyID = event.signingKeyID;
  signer.Status = event.verified != 0 ? 1 : 2;
  signer.HashAlgorithm = event.hashAlgorithm;
  if (event.signingKey == nullptr) return;
  signer.Fingerprint = SignerFingerprint(event.signingKey);
  signer.UserID = SignerUserID(event.signingKey);
}

}  // namespace

SdkError SignatureEventHandler(ContextRef /*Context*/, SdkAbi::Event* Event, void* UserValue) {
  if (Event == nullptr || UserValue == nullptr || Event->type != SdkAbi::kSignatureEvent) return 0;
  try {
    static_cast<TPGPEventSignatureDataArray*>(UserValue)->push_back(Event->data.signatureData);
  } catch (...) {
    // The SDK is C: nothing may be thrown into it. A lost event cannot count as verified.
  }
  return 0;
}

bool DecodeData(const std::vector<std::string>& Keys, const std::string& Passphrase, const std::string& Source,
                bool InputIsFile, std::string& Output, bool OutputIsFile, TSigners& Signers, bool Detached) {
  // Texts too long for the counts are refused after the empty ones, which throw.
  TBlock outBuffer;
  std::int32_t outLength = 0;
  const std::optional<std::int32_t> outputLength = FitCount<std::int32_t>(Output.size());
  const bool outputGiven = Detached || (OutputIsFile && !Output.empty());
  bool fits = !outputGiven || outputLength.has_value();
  if (outputGiven) {
    if (Output.empty()) throw ERangeError();
    if (fits) {
      outBuffer = Output;
      outLength = *outputLength;
    }
  } else {
    Output.clear();
  }
  std::vector<const std::uint8_t*> keyBuffers;
  std::vector<std::uint32_t> keyLengths;
  fits = AddRequired(Keys, keyBuffers, keyLengths) && fits;
  if (Source.empty()) throw ERangeError();
  const std::optional<std::int32_t> sourceLength = FitCount<std::int32_t>(Source.size());
  if (!fits || !sourceLength) return false;

  const bool decoded = DecodeBuffers(keyBuffers, keyLengths, Passphrase, BytesOf(Source), *sourceLength, InputIsFile,
                                     outBuffer, outLength, OutputIsFile, Signers, Detached);
  const std::optional<std::uint32_t> length = MessageParts::BlockLength(outBuffer, outLength);
  if (decoded && length && *length > 0) Output = outBuffer->substr(0, *length);
  return decoded;
}

bool VerifyDetached(const std::vector<std::string>& Keys, const std::string& Data, bool DataIsFile,
                    const std::string& Signature, bool SignatureIsFile, TSigners& Signers) {
  std::string signature = Signature;
  return DecodeData(Keys, "", Data, DataIsFile, signature, SignatureIsFile, Signers, true);
}

bool DecodeBuffers(const std::vector<const std::uint8_t*>& KeyBuffers, const std::vector<std::uint32_t>& KeyLengths,
                   const std::string& Passphrase, const std::uint8_t* SourceBuffer, std::int32_t SourceLength,
                   bool InputIsFile, TBlock& OutBuffer, std::int32_t& OutLength, bool OutputIsFile, TSigners& Signers,
                   bool Detached) {
  Signers.clear();
  if (!Detached && !PassesAsCString(Passphrase)) return false;
  TPGPEventSignatureDataArray events;
  const ContextRef context = GetContext();
  if (context == nullptr) return false;

  // Released in reverse: SDK block, input spec, output spec, option list, keys.
  ImportedKeySet keySet;
  OptionListHandle options;
  FileSpecHandle outputSpec;
  FileSpecHandle inputSpec;
  SdkDataHandle sdkBlock;

  if (!ImportKeys(context, KeyBuffers, KeyLengths, *keySet.Out())) return false;
  if (PGPNewOptionList(context, options.Out()) != 0) return false;
  const auto append = [&](OptionArray lists) { return PGPAppendOptionList(context, options.Get(), lists) == 0; };

  OptionListRef input = nullptr;
  if (!MessageParts::InputOption(context, SourceBuffer, SourceLength, InputIsFile, inputSpec, input)) return false;
  if (!append({Detached ? PGPODetachedSig(context, {input}) : input})) return false;

  std::uint32_t sdkLength = 0;
  OptionListRef output = nullptr;
  MessageParts::MadeOutputFile madeOutput;
  if (OutputIsFile) {
    if (Detached && !OutBuffer) return false;
    if (!MessageParts::OutputFileSpec(context, OutBuffer, OutLength, outputSpec, madeOutput)) return false;
    output = Detached ? PGPOInputFile(context, outputSpec.Get()) : PGPOOutputFile(context, outputSpec.Get());
  } else if (Detached) {
    const std::optional<std::uint32_t> signatureLength = MessageParts::BlockLength(OutBuffer, OutLength);
    if (!signatureLength) return false;
    output = PGPOInputBuffer(context, OutBuffer->data(), *signatureLength);
  } else {
    output = PGPOAllocatedOutputBuffer(context, sdkBlock.Out(), MessageParts::kMaxOutputSize, &sdkLength);
  }
  if (!append({output})) return false;

  const OptionListRef keys = KeySetApi() ? PGPOKeySetRef(context, keySet.Get())
                                         : PGPOKeyDBRef(context, PGPPeekKeySetKeyDB(keySet.Get()));
  if (!append({keys})) return false;
  if (!append({PGPOEventHandler(context, &SignatureEventHandler, &events)})) return false;
  if (!Detached && !append({PGPOPassphrase(context, Passphrase.c_str())})) return false;

  if (PGPDecode(context, {options.Get()}) != 0) return false;
  if (!OutputIsFile && !Detached) {
    const std::optional<std::int32_t> length = FitCount<std::int32_t>(sdkLength);
    if (!length || *length == 0) return false;
    OutLength = *length;
    OutBuffer = BufferToString(sdkBlock.Get(), OutLength);
    sdkBlock.Reset();
  } else if (OutLength == 0) {
    return false;
  }

  // A detached check holds only when there is a signature and every one verifies.
  bool result = !Detached || !events.empty();
  for (const SdkAbi::EventSignatureData& event : events) {
    if (Detached && event.verified == 0) result = false;
    AddSigner(event, Signers);
  }
  if (result) madeOutput.Keep();
  return result;
}

}  // namespace Tarnwick
