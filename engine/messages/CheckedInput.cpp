#include "engine/messages/CheckedInput.h"

#include <exception>
#include <string_view>

#include "engine/abi/ErrorCodes.h"

namespace TarnwickEngine::Messages {
namespace {

// RNP looks this far into text input for an armor line.
constexpr std::size_t kArmorSearchLength = 1024;
constexpr std::string_view kArmorLine = "-----BEGIN PGP ";
constexpr std::string_view kMessageArmor = "MESSAGE-----";

enum class InputForm { Binary, ArmoredMessage, Other };

InputForm FormOf(std::span<const std::uint8_t> start) {
  if (!start.empty() && (start[0] & 0x80) != 0) return InputForm::Binary;
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  const std::size_t at = text.find(kArmorLine);
  if (at == std::string_view::npos) return InputForm::Other;
  return text.substr(at + kArmorLine.size(), kMessageArmor.size()) == kMessageArmor ? InputForm::ArmoredMessage
                                                                                    : InputForm::Other;
}

}  // namespace

CheckedInput::CheckedInput(MessageInput& input, OperationKeyring& ring, bool armored) : input_(input) {
  Decryption::ReadFunction read = [&input](std::uint8_t* out, std::size_t length) {
    return input.ReadBytes(out, length);
  };
  if (armored) {
    armor_ = std::make_unique<Decryption::ArmorReader>(std::move(read));
    read = [armor = armor_.get()](std::uint8_t* out, std::size_t length) { return armor->Read(out, length); };
  }
  packets_ = std::make_unique<Decryption::OuterPackets>(
      std::move(read), [&ring](std::uint8_t algorithm) -> std::vector<KeyId> {
        try {
          return ring.LendSecretsFor(algorithm);
        } catch (const std::exception&) {
          return {};
        }
      });
}

CheckedInput::~CheckedInput() = default;

std::unique_ptr<CheckedInput> CheckedInput::Over(MessageInput& input, OperationKeyring& ring) {
  const InputForm form = FormOf(input.Peek(kArmorSearchLength));
  if (form == InputForm::Other) return nullptr;
  return std::unique_ptr<CheckedInput>(new CheckedInput(input, ring, form == InputForm::ArmoredMessage));
}

bool CheckedInput::Read(void* context, void* buffer, std::size_t length, std::size_t* read) {
  auto& self = *static_cast<CheckedInput*>(context);
  const bool well = self.packets_->Read(static_cast<std::uint8_t*>(buffer), length, read) &&
                    (self.armor_ == nullptr || !self.armor_->Failed());
  if (self.input_.Failure() != 0) return false;
  if (!well) self.malformed_ = true;
  return well;
}

rnp_input_t CheckedInput::Handle() {
  if (handle_ == nullptr) {
    rnp_input_t raw = nullptr;
    Rnp::Require(rnp_input_from_callback(&raw, &CheckedInput::Read, nullptr, this), kPGPError_OutOfMemory);
    handle_.reset(raw);
  }
  return handle_.get();
}

bool CheckedInput::ReadToEnd() {
  const bool whole = packets_->ReadToEnd() && (armor_ == nullptr || armor_->ReadToEnd());
  if (!whole && input_.Failure() == 0) malformed_ = true;
  return whole && input_.Failure() == 0;
}

}  // namespace TarnwickEngine::Messages
