/*
 * Puts a packet check between the message's input and RNP, so that RNP reads only what the check
 * has passed. ReadStart may fill a buffer first; RNP's callback empties that buffer before it goes
 * on to live reads through ReadChecked. Failed checks there and in ReadToEnd set one lasting flag,
 * kept apart from a failure of the input itself.
 */
#include "engine/messages/CheckedInput.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/abi/ErrorCodes.h"
#include "engine/messages/InputForm.h"

namespace TarnwickEngine::Messages {
namespace {

// Read ahead of RNP: twice what RNP reads first, so that a message that
// short is judged whole before RNP sees it.
constexpr std::size_t kStartLength = std::size_t{64} << 10;

}  // namespace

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

bool CheckedInput::ReadChecked(std::uint8_t* out, std::size_t length, std::size_t* read) {
  const bool well = packets_->Read(out, length, read) && (armor_ == nullptr || !armor_->Failed());
  // The input's own failure is looked at before the flag is set, so that a read error is not told
  // as a malformed message.
  if (input_.Failure() != 0) return false;
  if (!well) malformed_ = true;
  return well;
}

std::size_t CheckedInput::ReadStart() {
  start_.resize(kStartLength);
  std::size_t read = 0;
  const bool well = ReadChecked(start_.data(), start_.size(), &read);
  start_.resize(well ? read : 0);
  startAt_ = 0;
  return start_.size();
}

bool CheckedInput::Read(void* context, void* buffer, std::size_t length, std::size_t* read) {
  auto& self = *static_cast<CheckedInput*>(context);
  // A read does not span buffer and live data: with 100 bytes left, a request for 4096 gets 100,
  // and the next call reads on.
  if (self.startAt_ < self.start_.size()) {
    *read = std::min(length, self.start_.size() - self.startAt_);
    std::memcpy(buffer, self.start_.data() + self.startAt_, *read);
    self.startAt_ += *read;
    if (self.startAt_ == self.start_.size()) {
      self.start_.clear();
      self.start_.shrink_to_fit();
      self.startAt_ = 0;
    }
    return true;
  }
  return self.ReadChecked(static_cast<std::uint8_t*>(buffer), length, read);
}

rnp_input_t CheckedInput::Handle() {
  if (handle_ == nullptr) {
    rnp_input_t raw = nullptr;
    // The callback keeps this object's address, so the handle must not be used once the object is
    // gone.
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
