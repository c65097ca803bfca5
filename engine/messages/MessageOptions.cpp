/*
 * Turns a flat list of call options into one request for encoding or decoding. Each reader walks
 * the list once, offering every option to the input and output converters before a switch picks up
 * the rest, and checks the combination only after the walk, so the options may come in any order.
 * A second input or output is refused, whereas a repeated passphrase or setting replaces the
 * earlier one, and recipients, signers and key sources add up. Options that neither the converters
 * nor the switch take are passed over without an error.
 */
#include "engine/messages/MessageOptions.h"

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/io/StreamOptions.h"

namespace TarnwickEngine::Messages {
namespace {

using Io::AsInput;
using Io::AsOutput;

bool IsPassphrase(const Option& option) {
  return option.type == OptionType::Passphrase || option.type == OptionType::PassphraseBuffer;
}

// The last passphrase among the options, if any.
std::optional<SecretBytes> LastPassphrase(const OptionSequence& options) {
  std::optional<SecretBytes> passphrase;
  for (const Option& option : options) {
    if (IsPassphrase(option)) passphrase = option.Value<SecretBytes>();
  }
  return passphrase;
}

// An empty value leaves the slot alone, so this can be called for every option whatever its type.
// With two inputs in a list, the first fills the slot and the second fails the check.
template <class T>
void SetOnce(std::optional<T>& slot, std::optional<T> value) {
  if (!value) return;
  Check(!slot);
  slot = std::move(value);
}

// The cast gives null for an empty reference as well as for an object of another type, so both are
// refused here.
std::shared_ptr<KeySet> AsKeySet(const ObjectRef& object) {
  auto set = std::dynamic_pointer_cast<KeySet>(object);
  Check(set != nullptr);
  return set;
}

}  // namespace

EncodeRequest ReadEncodeOptions(const OptionSequence& options) {
  std::optional<InputSpec> input;
  std::optional<OutputSpec> output;
  EncodeRequest request{CallerBuffer{}, OutputSpec{}, {}, {}, false, false, true, {}, std::nullopt};
  // Found before the loop, so that a signer listed ahead of the call's passphrase still gets it.
  const std::optional<SecretBytes> callPassphrase = LastPassphrase(options);
  for (const Option& option : options) {
    SetOnce(input, AsInput(option));
    SetOnce(output, AsOutput(option));
    switch (option.type) {
      case OptionType::EncryptToKeySet:
        request.recipients.push_back(AsKeySet(option.Value<ObjectRef>()));
        break;
      case OptionType::SignWithKey: {
        const auto& sign = option.Value<SignWithKeyValue>();
        Check(sign.sub.options != nullptr, kPGPError_InternalError);
        std::optional<SecretBytes> own = LastPassphrase(*sign.sub.options);
        // A passphrase among the signer's own options wins over the call's; with neither, the
        // signer is left without one.
        request.signers.push_back(Signer{PrimaryKeyOfObject(sign.key), own ? std::move(own) : callPassphrase});
        break;
      }
      case OptionType::DetachedSig:
        Check(option.Value<SubOptions>().options != nullptr, kPGPError_InternalError);
        // When encoding, the option is a bare switch; only decoding takes nested options with it.
        Check(option.Value<SubOptions>().options->empty());
        request.detached = true;
        break;
      case OptionType::ArmorOutput:
        request.armor = option.Value<bool>();
        break;
      case OptionType::Compression:
        request.compress = option.Value<bool>();
        break;
      case OptionType::VersionString:
        request.version = option.Value<std::string>();
        break;
      case OptionType::EventHandler:
        request.handler = option.Value<EventHandlerValue>();
        break;
      default:
        break;
    }
  }
  Check(input.has_value() && output.has_value(), kPGPError_OptionNotFound);
  // A detached signature needs a signer and excludes recipients; otherwise either one is enough.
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
        Check(!detached && option.Value<SubOptions>().options != nullptr);
        detached = true;
        // Only an input is taken from the nested options, and two of them are refused.
        for (const Option& inner : *option.Value<SubOptions>().options) SetOnce(request.signedData, AsInput(inner));
        Check(request.signedData.has_value(), kPGPError_OptionNotFound);
        break;
      }
      case OptionType::KeySetRef: {
        const std::shared_ptr<KeySet> set = AsKeySet(option.Value<ObjectRef>());
        request.keys.push_back(KeySource{set->Database(), set->Members()});
        break;
      }
      case OptionType::KeyDBRef:
        // Unlike a key set, a database comes without a member list.
        request.keys.push_back(KeySource{KeyDBOfObject(option.Value<ObjectRef>()), std::nullopt});
        break;
      case OptionType::EventHandler:
        request.handler = option.Value<EventHandlerValue>();
        break;
      case OptionType::Passphrase:
      case OptionType::PassphraseBuffer:
        request.passphrase = option.Value<SecretBytes>();
        break;
      default:
        break;
    }
  }
  Check(input.has_value(), kPGPError_OptionNotFound);
  // A detached signature takes no output; every other decode must have one.
  if (detached) {
    Check(!request.output.has_value());
  } else {
    Check(request.output.has_value(), kPGPError_OptionNotFound);
  }
  request.input = std::move(*input);
  return request;
}

}  // namespace TarnwickEngine::Messages
