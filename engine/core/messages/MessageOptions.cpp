/*
 * Turns a flat option sequence into one encode or decode request, in a single main pass. Inputs
 * and outputs go through SetOnce, so a second one is refused, whereas a repeated plain setting
 * such as armor takes its last value, and recipients, signers and key sources accumulate in option
 * order. Rules that span several options are checked after the loop, when everything has been
 * seen, so they hold whatever order the caller chose.
 */
#include "engine/core/messages/MessageOptions.h"

#include "engine/core/EngineError.h"
#include "engine/core/ErrorCodes.h"
#include "engine/core/messages/FileObjects.h"

namespace TarnwickEngine::Messages {
namespace {

// The option's type tag decides which T is asked for. A null here means tag and stored value
// disagree, which is reported as an internal error, not as the caller's bad parameter.
template <class T>
const T& ValueOf(const Option& option) {
  const T* value = option.As<T>();
  Check(value != nullptr, kPGPError_InternalError);
  return *value;
}

// The input an option names, or nothing when it is no input option.
std::optional<InputSpec> AsInput(const Option& option) {
  if (option.type == OptionType::InputBuffer) return InputSpec(ValueOf<CallerBuffer>(option));
  if (option.type == OptionType::InputFile) return InputSpec(FileSpecPath(ValueOf<ObjectRef>(option)));
  return std::nullopt;
}

bool IsPassphrase(const Option& option) {
  return option.type == OptionType::Passphrase || option.type == OptionType::PassphraseBuffer;
}

// The last passphrase among the options, if any.
std::optional<SecretBytes> LastPassphrase(const OptionSequence& options) {
  std::optional<SecretBytes> passphrase;
  for (const Option& option : options) {
    if (IsPassphrase(option)) passphrase = ValueOf<SecretBytes>(option);
  }
  return passphrase;
}

// An empty value leaves the slot alone, so the loops can offer every option. A second real value
// fails with kPGPError_BadParams, even when one is a buffer and the other a file.
template <class T>
void SetOnce(std::optional<T>& slot, std::optional<T> value) {
  if (!value) return;
  Check(!slot);
  slot = std::move(value);
}

// An object of another kind fails the cast and is refused just like a null one.
std::shared_ptr<KeySet> AsKeySet(const ObjectRef& object) {
  auto set = std::dynamic_pointer_cast<KeySet>(object);
  Check(set != nullptr);
  return set;
}

}  // namespace

std::optional<OutputSpec> AsOutput(const Option& option) {
  if (option.type == OptionType::AllocatedOutputBuffer) return OutputSpec(ValueOf<OutputBufferTarget>(option));
  if (option.type == OptionType::OutputFile) return OutputSpec(FileSpecPath(ValueOf<ObjectRef>(option)));
  return std::nullopt;
}

EncodeRequest ReadEncodeOptions(const OptionSequence& options) {
  std::optional<InputSpec> input;
  std::optional<OutputSpec> output;
  // The input and output here are placeholders, replaced once the checks after the loop have
  // passed.
  EncodeRequest request{CallerBuffer{}, OutputSpec{}, {}, {}, false, false, true, {}};
  // Found before the loop, so that a signer listed ahead of the passphrase option still gets it.
  const std::optional<SecretBytes> callPassphrase = LastPassphrase(options);
  for (const Option& option : options) {
    SetOnce(input, AsInput(option));
    SetOnce(output, AsOutput(option));
    switch (option.type) {
      case OptionType::EncryptToKeySet:
        request.recipients.push_back(AsKeySet(ValueOf<ObjectRef>(option)));
        break;
      case OptionType::SignWithKey: {
        const auto& sign = ValueOf<SignWithKeyValue>(option);
        Check(sign.sub.options != nullptr, kPGPError_InternalError);
        std::optional<SecretBytes> own = LastPassphrase(*sign.sub.options);
        // A passphrase among the signer's own sub-options wins over the call's. With two signers
        // and one own passphrase, the other signer uses the call's, or none if there is none.
        request.signers.push_back(Signer{PrimaryKeyOfObject(sign.key), own ? std::move(own) : callPassphrase});
        break;
      }
      case OptionType::DetachedSig:
        Check(ValueOf<SubOptions>(option).options != nullptr, kPGPError_InternalError);
        // When encoding, a detached signature takes no sub-options; the data to sign is the
        // ordinary input.
        Check(ValueOf<SubOptions>(option).options->empty());
        request.detached = true;
        break;
      case OptionType::ArmorOutput:
        request.armor = ValueOf<bool>(option);
        break;
      case OptionType::Compression:
        request.compress = ValueOf<bool>(option);
        break;
      case OptionType::VersionString:
        request.version = ValueOf<std::string>(option);
        break;
      default:
        break;
    }
  }
  Check(input.has_value() && output.has_value(), kPGPError_OptionNotFound);
  // A detached signature needs a signer and excludes recipients; otherwise one signer or one
  // recipient is enough.
  if (request.detached) {
    Check(!request.signers.empty() && request.recipients.empty());
  } else {
    Check(!request.signers.empty() || !request.recipients.empty());
  }
  request.input = std::move(*input);
  request.output = std::move(*output);
  return request;
}

DecodeRequest ReadDecodeOptions(const OptionSequence& options) {
  std::optional<InputSpec> input;
  DecodeRequest request{CallerBuffer{}, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt};
  bool detached = false;
  for (const Option& option : options) {
    SetOnce(input, AsInput(option));
    SetOnce(request.output, AsOutput(option));
    switch (option.type) {
      case OptionType::DetachedSig: {
        Check(!detached && ValueOf<SubOptions>(option).options != nullptr);
        detached = true;
        // The signed data is named by an input among the sub-options, apart from the main input.
        // Two of them are refused, and none is kPGPError_OptionNotFound.
        for (const Option& inner : *ValueOf<SubOptions>(option).options) SetOnce(request.signedData, AsInput(inner));
        Check(request.signedData.has_value(), kPGPError_OptionNotFound);
        break;
      }
      case OptionType::KeySetRef: {
        const std::shared_ptr<KeySet> set = AsKeySet(ValueOf<ObjectRef>(option));
        // A key set passes its member list along with its database; a database option passes no
        // list.
        request.keys.push_back(KeySource{set->Database(), set->Members()});
        break;
      }
      case OptionType::KeyDBRef:
        request.keys.push_back(KeySource{KeyDBOfObject(ValueOf<ObjectRef>(option)), std::nullopt});
        break;
      case OptionType::EventHandler:
        request.handler = ValueOf<EventHandlerValue>(option);
        break;
      case OptionType::Passphrase:
      case OptionType::PassphraseBuffer:
        // Overwritten by each later one, so the last passphrase counts, as in LastPassphrase.
        request.passphrase = ValueOf<SecretBytes>(option);
        break;
      default:
        break;
    }
  }
  Check(input.has_value(), kPGPError_OptionNotFound);
  // A detached signature yields no output, so naming one is a bad parameter; any other message
  // must have one.
  if (detached) {
    Check(!request.output.has_value());
  } else {
    Check(request.output.has_value(), kPGPError_OptionNotFound);
  }
  request.input = std::move(*input);
  return request;
}

}  // namespace TarnwickEngine::Messages
