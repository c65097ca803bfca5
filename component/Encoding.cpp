#include "component/Encoding.h"

#include "component/KeyImport.h"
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
  ImportedKeySet keySet;
  KeyHandle key;
};

// The signer slots of one encode, released in the signers' order.
class SignerSlots {
 public:
  explicit SignerSlots(std::size_t count) : slots_(count) {}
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

std::string BufferToString(const void* Buffer, std::int32_t Length) {
  if (Buffer == nullptr || Length <= 0) return {};
  return std::string(static_cast<const char*>(Buffer), static_cast<std::size_t>(Length));
}

std::string GetTempDir() { return Platform::TempDirectory(); }

std::string GetTempFile(const std::string& Prefix) { return Platform::CreateTempFile(GetTempDir(), Prefix); }

bool EncodeData(const std::vector<std::string>& Keys, const std::string& Source, bool InputIsFile, std::string& Output,
                bool OutputIsFile, const std::vector<std::string>& SignKeys, const std::vector<std::string>& Passphrases,
                bool Armor, bool Detached) {
  TBlock outBuffer;
  std::int32_t outLength = 0;
  if (OutputIsFile && !Output.empty()) {
    outBuffer = Output;
    outLength = static_cast<std::int32_t>(Output.size());
  }
  std::vector<const std::uint8_t*> keyBuffers, signKeyBuffers, passphraseBuffers;
  std::vector<std::uint32_t> keyLengths, signKeyLengths, passphraseLengths;
  AddRequired(Keys, keyBuffers, keyLengths);
  const bool signing = !SignKeys.empty() && !SignKeys.front().empty() && SignKeys.size() == Passphrases.size();
  if (signing) {
    AddRequired(SignKeys, signKeyBuffers, signKeyLengths);
    AddRequired(Passphrases, passphraseBuffers, passphraseLengths);
  }
  if (Source.empty()) throw ERangeError();

  const bool encoded = EncodeBuffers(keyBuffers, keyLengths, BytesOf(Source), static_cast<std::int32_t>(Source.size()),
                                     InputIsFile, outBuffer, outLength, OutputIsFile, signKeyBuffers, signKeyLengths,
                                     passphraseBuffers, passphraseLengths, Armor, Detached);
  if (encoded) Output = outBuffer ? outBuffer->substr(0, static_cast<std::size_t>(outLength)) : std::string{};
  return encoded;
}

bool SignDetached(const std::string& KeyPair, const std::string& Passphrase, const std::string& Source,
                  bool InputIsFile, std::string& Output, bool OutputIsFile, bool Armor) {
  return EncodeData({}, Source, InputIsFile, Output, OutputIsFile, {KeyPair}, {Passphrase}, Armor, true);
}

bool EncodeBuffers(const std::vector<const std::uint8_t*>& KeyBuffers, const std::vector<std::uint32_t>& KeyLengths,
                   const std::uint8_t* SourceBuffer, std::int32_t SourceLength, bool InputIsFile, TBlock& OutBuffer,
                   std::int32_t& OutLength, bool OutputIsFile, const std::vector<const std::uint8_t*>& SignKeyBuffers,
                   const std::vector<std::uint32_t>& SignKeyLengths,
                   const std::vector<const std::uint8_t*>& PassphraseBuffers,
                   const std::vector<std::uint32_t>& PassphraseLengths, bool Armor, bool Detached) {
  // A detached signature needs a signer: without one there is nothing to make.
  if (Detached && SignKeyLengths.empty()) return false;
  if (SignKeyBuffers.size() != SignKeyLengths.size() || PassphraseBuffers.size() != SignKeyLengths.size() ||
      PassphraseLengths.size() != SignKeyLengths.size()) {
    return false;
  }
  const ContextRef context = GetContext();
  if (context == nullptr) return false;

  // Released in reverse: SDK block, option list, signers, input spec, output
  // spec, encryption keys.
  ImportedKeySet keySet;
  FileSpecHandle outputSpec;
  FileSpecHandle inputSpec;
  SignerSlots signers(SignKeyLengths.size());
  OptionListHandle options;
  SdkDataHandle sdkBlock;

  if (!ImportKeys(context, KeyBuffers, KeyLengths, *keySet.Out()) && !Detached) return false;
  if (PGPNewOptionList(context, options.Out()) != 0) return false;
  const auto append = [&](OptionArray lists) { return PGPAppendOptionList(context, options.Get(), lists) == 0; };

  OptionListRef input = nullptr;
  if (!MessageParts::InputOption(context, SourceBuffer, SourceLength, InputIsFile, inputSpec, input)) return false;
  if (!append({input})) return false;

  std::uint32_t sdkLength = 0;
  OptionListRef output = nullptr;
  if (OutputIsFile) {
    if (!MessageParts::OutputFileSpec(context, OutBuffer, OutLength, outputSpec)) return false;
    output = PGPOOutputFile(context, outputSpec.Get());
  } else {
    output = PGPOAllocatedOutputBuffer(context, sdkBlock.Out(), MessageParts::kMaxOutputSize, &sdkLength);
  }
  if (!append({output})) return false;

  if (!Detached && !append({PGPOEncryptToKeySet(context, keySet.Get())})) return false;
  if (!append({PGPOCompression(context, 1), PGPOArmorOutput(context, Armor), PGPOVersionString(context, kVersionBanner)})) {
    return false;
  }
  if (!SignKeyLengths.empty()) {
    if (Detached && !append({PGPODetachedSig(context, {})})) return false;
    for (std::size_t i = 0; i < SignKeyLengths.size(); ++i) {
      SignerSlot& slot = signers[i];
      if (!GetFirstKey(context, SignKeyBuffers[i], SignKeyLengths[i], *slot.keySet.Out(), *slot.key.Out())) {
        return false;
      }
      const OptionListRef passphrase = PGPOPassphraseBuffer(context, PassphraseBuffers[i], PassphraseLengths[i]);
      if (!append({PGPOSignWithKey(context, slot.key.Get(), {passphrase})})) return false;
    }
  }

  if (PGPEncode(context, {options.Get()}) != 0) return false;
  if (!OutputIsFile) {
    OutLength = static_cast<std::int32_t>(sdkLength);
    OutBuffer = BufferToString(sdkBlock.Get(), OutLength);
  }
  return true;
}

}  // namespace Tarnwick
