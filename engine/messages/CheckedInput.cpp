#include "engine/messages/CheckedInput.h"

#include <exception>

#include "engine/abi/ErrorCodes.h"
#include "engine/messages/InputForm.h"

namespace TarnwickEngine::Messages {

CheckedInput::CheckedInput(MessageInput& input, OperationKeyring& ring, bool armored) : input_(input) {
  packets_ = std::make_unique<Decryption::OuterPackets>(
      PacketReader(input, armored, armor_), [&ring](std::uint8_t algorithm) -> std::vector<KeyId> {
        try {
          return ring.LendSecretsFor(algorithm);
        } catch (const std::exception&) {
          return {};
        }
      });
}

CheckedInput::~CheckedInput() = default;

std::unique_ptr<CheckedInput> CheckedInput::Over(MessageInput& input, OperationKeyring& ring) {
  const InputForm form = FormOf(input);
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
