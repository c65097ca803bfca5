/*
 * Decodes messages and checks detached signatures through one SDK decode call. The string form
 * checks its arguments, turns them into pointers and 32-bit lengths and hands them to the buffer
 * form, which imports the keys, gathers every setting in one option list and runs the decode.
 * Signature events are collected in an array local to that call and become signer records only
 * once the decode has succeeded. In a detached check the output parameter carries the signature
 * in, and the events decide the result.
 */
#include "component/Decoding.h"

#include <cstring>
#include <string_view>

#include "component/CallScope.h"
#include "component/Counts.h"
#include "component/KeyImport.h"
#include "component/KeyInfo.h"
#include "component/MessageEvents.h"
#include "component/MessageParts.h"
#include "component/SdkHandles.h"
#include "engine/abi/KeyProperties.h"
#include "engine/openpgp/HashAlgorithms.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;
namespace OpenPgp = TarnwickEngine::OpenPgp;

using MessageParts::AddRequired;
using MessageParts::BytesOf;

// The key-set generation's number, asked of either generation.
constexpr std::int32_t kFingerprintProperty = SdkAbi::KeySet::kPropertyFingerprint;

std::string SignerFingerprint(KeyObjRef key) {
  std::vector<std::uint8_t> buffer(255);
  std::uint32_t length = 0;
  std::string text;
  if (PGPGetKeyPropertyBuffer(key, kFingerprintProperty, 254, buffer.data(), &length) == 0) {
    // The reported length is capped at the 254 bytes offered, so the conversion cannot read past
    // the buffer.
    BytesToHex(buffer.data(), std::min<std::uint32_t>(length, 254), text);
  }
  return text;
}

std::string SignerUserID(KeyObjRef key) {
  std::vector<char> buffer(255);
  std::uint32_t size = 254;
  std::uint32_t length = 0;
  SdkError result = PGPGetPrimaryUserIDNameBuffer(key, size, buffer.data(), &length);
  // The first try offers 254 bytes. When that is too small, length holds the size needed, so a
  // 300-byte name is fetched again into a buffer of 301.
  if (result == Codes::kPGPError_BufferTooSmall) {
    buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
    size = length;
    result = PGPGetPrimaryUserIDNameBuffer(key, size, buffer.data(), &length);
  }
  if (result != 0) return {};
  // The text ends at the first NUL, or at the smaller of the reported and offered lengths, so it
  // comes out the same whether or not the length counts a terminator.
  return std::string(buffer.data(), strnlen(buffer.data(), std::min<std::size_t>(length, size)));
}

bool HashNamed(std::int32_t number, std::string_view rnpName) {
  // A number missing from the table finds no algorithm and so matches no name.
  const OpenPgp::HashAlgorithm* algorithm = OpenPgp::FindHashAlgorithm(number);
  return algorithm != nullptr && algorithm->rnpName == rnpName;
}

// The first reason that explains an unverified signature: the key missing or
// unusable before the hash, the hash before the bytes.
TSignatureProblem ProblemOf(const SdkAbi::EventSignatureData& event) {
  if (event.verified != 0) return TSignatureProblem::None;
  if (event.signingKey == nullptr) return TSignatureProblem::UnknownKey;
  if (event.keyRevoked != 0) return TSignatureProblem::KeyRevoked;
  if (event.keyExpired != 0) return TSignatureProblem::KeyExpired;
  // Tested last before the general case, so an unverified MD5 signature is put down to its hash
  // whether or not the signed bytes match.
  if (HashNamed(event.hashAlgorithm, "MD5")) return TSignatureProblem::WeakHash;
  return TSignatureProblem::BadSignature;
}

// A signer record for an event: none for an event without a creation time.
void AddSigner(const SdkAbi::EventSignatureData& event, TSigners& signers) {
  if (event.creationTime == 0) return;
  TSignerInfo& signer = signers.emplace_back();
  signer.KeyID = event.signingKeyID;
  signer.Status = event.verified != 0 ? 1 : 2;
  signer.HashAlgorithm = event.hashAlgorithm;
  signer.Problem = ProblemOf(event);
  signer.CreationTime = event.creationTime;
  // Without a key there is nothing to ask for a fingerprint or user ID; the record then identifies
  // the signer by KeyID alone.
  if (event.signingKey == nullptr) return;
  signer.Fingerprint = SignerFingerprint(event.signingKey);
  signer.UserID = SignerUserID(event.signingKey);
}

// The reason a detached check fails: its first signature that did not
// verify, or no signature at all.
bool DetachedCheckHolds(const TPGPEventSignatureDataArray& events) {
  // An empty list has to fail here, since the loop below would pass over it and return true.
  if (events.empty()) return Fail(Codes::kPGPError_CorruptData, "the signature text holds no signature");
  for (const SdkAbi::EventSignatureData& event : events) {
    switch (ProblemOf(event)) {
      case TSignatureProblem::None:
        // This continues the loop, not the switch, so one good signature is not enough: for good,
        // revoked, good the second one fails the check.
        continue;
      case TSignatureProblem::UnknownKey:
        return Fail(Codes::kPGPError_PublicKeyNotFound, "the signer's key is not among the keys given");
      case TSignatureProblem::KeyRevoked:
        return Fail(Codes::kPGPError_KeyUnusable, "the signer's key is revoked");
      case TSignatureProblem::KeyExpired:
        return Fail(Codes::kPGPError_KeyUnusable, "the signer's key has expired");
      case TSignatureProblem::WeakHash:
        return Fail(Codes::kPGPError_UnsupportedAlgorithm, "the signature's hash, MD5, is too weak to trust");
      case TSignatureProblem::BadSignature:
        return Fail(Codes::kPGPError_BadSignature);
    }
  }
  return true;
}

}  // namespace

// Asks about the hash alone, whatever the verdict. SHA-1 counts as weak here but not in ProblemOf,
// so a verified SHA-1 signature has the problem None and still answers true.
bool TSignerInfo::HasWeakHash() const { return HashNamed(HashAlgorithm, "MD5") || HashNamed(HashAlgorithm, "SHA1"); }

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
  return Call([&] {
    // Texts too long for the counts are refused after the empty ones, which throw.
    TBlock outBuffer;
    std::int32_t outLength = 0;
    const std::optional<std::int32_t> outputLength = FitCount<std::int32_t>(Output.size());
    // Output is read as well as written: it brings the signature (text or file name) of a detached
    // check, or the name of the file to write. An empty output file name does not raise here;
    // DecodeBuffers fails on its zero length.
    const bool outputGiven = Detached || (OutputIsFile && !Output.empty());
    bool fits = !outputGiven || outputLength.has_value();
    if (outputGiven) {
      if (Output.empty()) RaiseRange("the signature text is empty");
      if (fits) {
        outBuffer = Output;
        outLength = *outputLength;
      }
    } else {
      // Cleared before the remaining checks, so a refused or failed decode to text does not leave
      // an older result behind.
      Output.clear();
    }
    std::vector<const std::uint8_t*> keyBuffers;
    std::vector<std::uint32_t> keyLengths;
    // AddRequired stands before fits so that it runs even when the output was already too long,
    // and an empty key text still raises.
    fits = AddRequired(Keys, "a key text", keyBuffers, keyLengths) && fits;
    if (Source.empty()) {
      RaiseRange(Detached    ? "the signed data is empty"
                 : InputIsFile ? "the input file name is empty"
                               : "the message text is empty");
    }
    const std::optional<std::int32_t> sourceLength = FitCount<std::int32_t>(Source.size());
    if (!fits || !sourceLength) return Fail(Codes::kPGPError_BadParams, kTooLong);

    const bool decoded = DecodeBuffers(keyBuffers, keyLengths, Passphrase, BytesOf(Source), *sourceLength,
                                       InputIsFile, outBuffer, outLength, OutputIsFile, Signers, Detached);
    const std::optional<std::uint32_t> length = MessageParts::BlockLength(outBuffer, outLength);
    // The block is cut to the reported length, and Output is assigned only after a successful
    // decode.
    if (decoded && length && *length > 0) Output = outBuffer->substr(0, *length);
    return decoded;
  });
}

bool VerifyDetached(const std::vector<std::string>& Keys, const std::string& Data, bool DataIsFile,
                    const std::string& Signature, bool SignatureIsFile, TSigners& Signers) {
  // DecodeData takes this parameter as its output and may assign to it, so it gets a copy and the
  // caller's text stays as it was. The passphrase is empty because a detached check never passes
  // one on.
  std::string signature = Signature;
  return DecodeData(Keys, "", Data, DataIsFile, signature, SignatureIsFile, Signers, true);
}

bool DecodeBuffers(const std::vector<const std::uint8_t*>& KeyBuffers, const std::vector<std::uint32_t>& KeyLengths,
                   const std::string& Passphrase, const std::uint8_t* SourceBuffer, std::int32_t SourceLength,
                   bool InputIsFile, TBlock& OutBuffer, std::int32_t& OutLength, bool OutputIsFile, TSigners& Signers,
                   bool Detached) {
  return Call([&] {
    // Emptied first, so a call that fails before the decode does not return the signers of an
    // earlier one.
    Signers.clear();
    if (!Detached && !PassesAsCString(Passphrase)) return Fail(Codes::kPGPError_PassphraseHasNul);
    TPGPEventSignatureDataArray events;
    const ContextRef context = GetContext();
    if (context == nullptr) return FailWithoutContext();

    // Released in reverse: SDK block, input spec, output spec, option list, keys.
    ImportedKeySet keySet;
    OptionListHandle options;
    FileSpecHandle outputSpec;
    FileSpecHandle inputSpec;
    SdkDataHandle sdkBlock;

    if (!ImportKeys(context, KeyBuffers, KeyLengths, *keySet.Out())) return false;
    if (Failed(PGPNewOptionList(context, options.Out()))) return false;
    // True when the options were added; otherwise the SDK's error is already noted and the caller
    // only has to return false.
    const auto append = [&](OptionArray lists) { return !Failed(PGPAppendOptionList(context, options.Get(), lists)); };

    OptionListRef input = nullptr;
    if (!MessageParts::InputOption(context, SourceBuffer, SourceLength, InputIsFile, inputSpec, input)) return false;
    // In a detached check the source is the signed data and goes in wrapped as such. The signature
    // then takes the place of the ordinary input, which is why two branches below put an input
    // option into the variable output.
    if (!append({Detached ? PGPODetachedSig(context, {input}) : input})) return false;

    std::uint32_t sdkLength = 0;
    OptionListRef output = nullptr;
    MessageParts::MadeOutputFile madeOutput;
    if (OutputIsFile && Detached) {
      const std::optional<std::uint32_t> signatureLength = MessageParts::BlockLength(OutBuffer, OutLength);
      if (!signatureLength) return Fail(Codes::kPGPError_BadParams, "no signature file is named");
      if (!MessageParts::InputFileSpec(context, OutBuffer->substr(0, *signatureLength), outputSpec)) return false;
      output = PGPOInputFile(context, outputSpec.Get());
    } else if (OutputIsFile) {
      if (!MessageParts::OutputFileSpec(context, OutBuffer, OutLength, outputSpec, madeOutput)) return false;
      output = PGPOOutputFile(context, outputSpec.Get());
    } else if (Detached) {
      const std::optional<std::uint32_t> signatureLength = MessageParts::BlockLength(OutBuffer, OutLength);
      if (!signatureLength) return Fail(Codes::kPGPError_BadParams, "the signature's length does not fit its buffer");
      output = PGPOInputBuffer(context, OutBuffer->data(), *signatureLength);
    } else {
      // The SDK fills sdkBlock and sdkLength during PGPDecode, not here, so both must live past
      // that call.
      output = PGPOAllocatedOutputBuffer(context, sdkBlock.Out(), MessageParts::kMaxOutputSize, &sdkLength);
    }
    if (!append({output})) return false;

    // One generation of the SDK takes the key set itself, the other the key database behind it.
    const OptionListRef keys = KeySetApi() ? PGPOKeySetRef(context, keySet.Get())
                                           : PGPOKeyDBRef(context, PGPPeekKeySetKeyDB(keySet.Get()));
    if (!append({keys})) return false;
    // Declared in the outer scope because it must still exist while PGPDecode runs and when its
    // result is judged.
    MessageEvents messageEvents(&events);
    if (!append({messageEvents.Option(context)})) return false;
    if (!Detached && !append({PGPOPassphrase(context, Passphrase.c_str())})) return false;

    if (messageEvents.Failed(PGPDecode(context, {options.Get()}))) return false;
    if (!OutputIsFile && !Detached) {
      // The SDK counts in unsigned 32 bits and OutLength is signed: 3,000,000,000 bytes would turn
      // negative, so they are refused.
      const std::optional<std::int32_t> length = FitCount<std::int32_t>(sdkLength);
      if (!length) return Fail(Codes::kPGPError_OutputTooLarge);
      if (*length == 0) return Fail(Codes::kPGPError_CorruptData, "the message holds no data");
      OutLength = *length;
      OutBuffer = BufferToString(sdkBlock.Get(), OutLength);
      // The text is in OutBuffer by now, so the SDK's block need not be held until the return.
      sdkBlock.Reset();
    } else if (OutLength == 0) {
      return Fail(Codes::kPGPError_BadParams, "no output file is named");
    }

    // A detached check holds only when there is a signature and every one verifies.
    for (const SdkAbi::EventSignatureData& event : events) AddSigner(event, Signers);
    // Comes after the signer records are made, so a failed check still tells the caller through
    // Signers what was wrong. Messages skip it: there the caller has to read the verdict on each
    // signature from Signers.
    if (Detached && !DetachedCheckHolds(events)) return false;
    // Reached only when every step has succeeded; any earlier return leaves the output file
    // without this mark.
    madeOutput.Keep();
    return true;
  });
}

}  // namespace Tarnwick
