/*
 * Turns a text or a file into an encrypted, signed or detached-signed OpenPGP message by filling
 * one SDK option list and running PGPEncode on it. EncodeData takes strings, turns them into
 * pointer and length pairs for EncodeBuffers, and writes Output only after success. EncodeBuffers
 * appends input, output, encryption keys, format options and signers in that order, then encodes.
 * The handles and buffers those options refer to are locals or the caller's, and must stay alive
 * until PGPEncode has returned.
 */
#include "component/Encoding.h"

#include "component/CallScope.h"
#include "component/Counts.h"
#include "component/KeyImport.h"
#include "component/MessageEvents.h"
#include "component/MessageParts.h"
#include "component/SdkHandles.h"
#include "component/VersionBanner.h"
#include "platform/TempFiles.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;

using MessageParts::AddRequired;
using MessageParts::BytesOf;

// One signer: its imported key set and its first key, released key first.
struct SignerSlot {
  // Declared before key because members are destroyed in reverse order: the key goes before the
  // set it was taken from, even without SignerSlots.
  ImportedKeySet keySet;
  KeyHandle key;
};

// The signer slots of one encode, released in the signers' order.
class SignerSlots {
 public:
  // The vector gets its full size here and never grows, so a slot keeps its address while later
  // signers are filled in.
  explicit SignerSlots(std::size_t count) : slots_(count) {}
  // The language leaves open in which order a vector destroys its elements, so the slots are
  // released by hand, from the first signer to the last.
  ~SignerSlots() {
    for (SignerSlot& slot : slots_) {
      slot.key.Reset();
      slot.keySet.Reset();
    }
  }
  SignerSlots(const SignerSlots&) = delete;
  SignerSlots& operator=(const SignerSlots&) = delete;
  SignerSlot& operator[](std::size_t i) { return slots_[i]; }

 private:
  std::vector<SignerSlot> slots_;
};

}  // namespace

// The length is explicit, so zero bytes inside binary output are kept and do not end the string.
std::string BufferToString(const void* Buffer, std::int32_t Length) {
  if (Buffer == nullptr || Length <= 0) return {};
  return std::string(static_cast<const char*>(Buffer), static_cast<std::size_t>(Length));
}

std::string GetTempDir() { return Platform::TempDirectory(); }

std::string GetTempFile(const std::string& Prefix) { return Platform::CreateTempFile(GetTempDir(), Prefix); }

bool EncodeData(const std::vector<std::string>& Keys, const std::string& Source, bool InputIsFile, std::string& Output,
                bool OutputIsFile, const std::vector<std::string>& SignKeys, const std::vector<std::string>& Passphrases,
                bool Armor, bool Detached) {
  return Call([&] {
    // Texts too long for the counts are refused after the empty ones, which throw.
    TBlock outBuffer;
    std::int32_t outLength = 0;
    // The old content of Output counts only when it names a file. Otherwise Output just receives
    // the message, and its previous length must not cause a refusal.
    const std::optional<std::int32_t> outputLength = FitCount<std::int32_t>(Output.size());
    bool fits = !OutputIsFile || outputLength.has_value();
    // With an empty file name outBuffer stays without a value and outLength stays 0, which asks
    // for a new temporary file.
    if (OutputIsFile && !Output.empty() && fits) {
      outBuffer = Output;
      outLength = *outputLength;
    }
    std::vector<const std::uint8_t*> keyBuffers, signKeyBuffers, passphraseBuffers;
    std::vector<std::uint32_t> keyLengths, signKeyLengths, passphraseLengths;
    // AddRequired stands left of && so that it runs even when fits is already false: an empty text
    // must still throw, although an earlier one was too long.
    fits = AddRequired(Keys, "a key text", keyBuffers, keyLengths) && fits;
    // With two signers and one passphrase, or an empty first signer, signing is false and the
    // signer lists stay empty. The message is then encrypted but not signed, while a detached
    // request is refused by EncodeBuffers.
    const bool signing = !SignKeys.empty() && !SignKeys.front().empty() && SignKeys.size() == Passphrases.size();
    if (signing) {
      fits = AddRequired(SignKeys, "a signer's key text", signKeyBuffers, signKeyLengths) && fits;
      fits = AddRequired(Passphrases, "a signer's passphrase", passphraseBuffers, passphraseLengths) && fits;
    }
    if (Source.empty()) RaiseRange(InputIsFile ? "the input file name is empty" : "the input text is empty");
    const std::optional<std::int32_t> sourceLength = FitCount<std::int32_t>(Source.size());
    if (!fits || !sourceLength) return Fail(Codes::kPGPError_BadParams, kTooLong);

    const bool encoded = EncodeBuffers(keyBuffers, keyLengths, BytesOf(Source), *sourceLength, InputIsFile, outBuffer,
                                       outLength, OutputIsFile, signKeyBuffers, signKeyLengths, passphraseBuffers,
                                       passphraseLengths, Armor, Detached);
    if (!encoded) return false;
    const std::optional<std::uint32_t> length = MessageParts::BlockLength(outBuffer, outLength);
    // For a file the block holds the full path of the file written, otherwise the message itself.
    Output = length ? outBuffer->substr(0, *length) : std::string{};
    return true;
  });
}

bool SignDetached(const std::string& KeyPair, const std::string& Passphrase, const std::string& Source,
                  bool InputIsFile, std::string& Output, bool OutputIsFile, bool Armor) {
  // No encryption keys are passed; EncodeBuffers accepts that only because Detached is true.
  return EncodeData({}, Source, InputIsFile, Output, OutputIsFile, {KeyPair}, {Passphrase}, Armor, true);
}

bool EncodeBuffers(const std::vector<const std::uint8_t*>& KeyBuffers, const std::vector<std::uint32_t>& KeyLengths,
                   const std::uint8_t* SourceBuffer, std::int32_t SourceLength, bool InputIsFile, TBlock& OutBuffer,
                   std::int32_t& OutLength, bool OutputIsFile, const std::vector<const std::uint8_t*>& SignKeyBuffers,
                   const std::vector<std::uint32_t>& SignKeyLengths,
                   const std::vector<const std::uint8_t*>& PassphraseBuffers,
                   const std::vector<std::uint32_t>& PassphraseLengths, bool Armor, bool Detached) {
  return Call([&] {
    // A detached signature needs a signer: without one there is nothing to make.
    if (Detached && SignKeyLengths.empty()) {
      return Fail(Codes::kPGPError_BadParams, "a detached signature needs a signer's key text and passphrase");
    }
    // The loop below uses one index for all four lists, so they must be equally long. The
    // encryption key lists are compared in ImportKeys.
    if (SignKeyBuffers.size() != SignKeyLengths.size() || PassphraseBuffers.size() != SignKeyLengths.size() ||
        PassphraseLengths.size() != SignKeyLengths.size()) {
      return Fail(Codes::kPGPError_BadParams, "signers and passphrases differ in number");
    }
    const ContextRef context = GetContext();
    if (context == nullptr) return FailWithoutContext();

    // Released in reverse: SDK block, option list, signers, input spec, output
    // spec, encryption keys.
    ImportedKeySet keySet;
    FileSpecHandle outputSpec;
    FileSpecHandle inputSpec;
    SignerSlots signers(SignKeyLengths.size());
    OptionListHandle options;
    SdkDataHandle sdkBlock;

    // A detached signature encrypts to nobody, so a failed import does not matter then.
    // SignDetached relies on this: its empty key list makes ImportKeys find 0 keys and return
    // false.
    if (!ImportKeys(context, KeyBuffers, KeyLengths, *keySet.Out()) && !Detached) return false;
    if (Failed(PGPNewOptionList(context, options.Out()))) return false;
    const auto append = [&](OptionArray lists) { return !Failed(PGPAppendOptionList(context, options.Get(), lists)); };

    OptionListRef input = nullptr;
    if (!MessageParts::InputOption(context, SourceBuffer, SourceLength, InputIsFile, inputSpec, input)) return false;
    if (!append({input})) return false;

    // The SDK writes the message length here through the pointer given with the output option, so
    // the variable must outlive PGPEncode and means nothing before it.
    std::uint32_t sdkLength = 0;
    OptionListRef output = nullptr;
    MessageParts::MadeOutputFile madeOutput;
    if (OutputIsFile) {
      if (!MessageParts::OutputFileSpec(context, OutBuffer, OutLength, outputSpec, madeOutput)) return false;
      output = PGPOOutputFile(context, outputSpec.Get());
    } else {
      output = PGPOAllocatedOutputBuffer(context, sdkBlock.Out(), MessageParts::kMaxOutputSize, &sdkLength);
    }
    if (!append({output})) return false;

    if (!Detached && !append({PGPOEncryptToKeySet(context, keySet.Get())})) return false;
    if (!append({PGPOCompression(context, 1), PGPOArmorOutput(context, Armor),
                 PGPOVersionString(context, kVersionBanner)})) {
      return false;
    }
    // The detached option is given once, ahead of the signers, while each signer adds a signing
    // option of its own.
    if (!SignKeyLengths.empty()) {
      if (Detached && !append({PGPODetachedSig(context, {})})) return false;
      for (std::size_t i = 0; i < SignKeyLengths.size(); ++i) {
        // The slot keeps the key and its set alive beyond this pass of the loop, because the
        // signing option refers to the key until PGPEncode runs.
        SignerSlot& slot = signers[i];
        if (!GetFirstKey(context, SignKeyBuffers[i], SignKeyLengths[i], *slot.keySet.Out(), *slot.key.Out())) {
          return false;
        }
        // The passphrase option is nested inside its signer's option, so signer i is unlocked with
        // passphrase i and with no other.
        const OptionListRef passphrase = PGPOPassphraseBuffer(context, PassphraseBuffers[i], PassphraseLengths[i]);
        if (!append({PGPOSignWithKey(context, slot.key.Get(), {passphrase})})) return false;
      }
    }

    MessageEvents events;
    if (events.Wanted() && !append({events.Option(context)})) return false;
    if (events.Failed(PGPEncode(context, {options.Get()}))) return false;
    if (!OutputIsFile) {
      // The SDK counts in unsigned 32 bits, OutLength in signed ones: 2147483647 bytes still pass,
      // 2147483648 give false before OutLength and OutBuffer are changed.
      const std::optional<std::int32_t> length = FitCount<std::int32_t>(sdkLength);
      if (!length) return Fail(Codes::kPGPError_OutputTooLarge);
      OutLength = *length;
      // The bytes are copied while sdkBlock still owns the SDK's memory. A length of 0 gives an
      // empty string, not a missing block.
      OutBuffer = BufferToString(sdkBlock.Get(), OutLength);
    }
    // Reached only on success. On an earlier return the output file is not kept, so a temporary
    // file made for this call is removed again.
    madeOutput.Keep();
    return true;
  });
}

}  // namespace Tarnwick
