#include "engine/messages/InputForm.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace TarnwickEngine::Messages {
namespace {

// RNP looks this far into text input for an armor line.
constexpr std::size_t kArmorSearchLength = 1024;
constexpr std::string_view kArmorLine = "-----BEGIN PGP ";
constexpr std::string_view kMessageArmor = "MESSAGE-----";

}  // namespace

InputForm FormOf(Io::InputSource& input) {
  const std::span<const std::uint8_t> start = input.Peek(kArmorSearchLength);
  if (!start.empty() && (start[0] & 0x80) != 0) return InputForm::Binary;
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  const std::size_t at = text.find(kArmorLine);
  if (at == std::string_view::npos) return InputForm::Other;
  return text.substr(at + kArmorLine.size(), kMessageArmor.size()) == kMessageArmor ? InputForm::ArmoredMessage
                                                                                    : InputForm::Other;
}

bool HoldsNoOpenPgp(Io::InputSource& input) {
  const std::span<const std::uint8_t> start = input.Peek(kArmorSearchLength);
  if (start.empty() || (start[0] & 0x80) != 0) return false;
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  return text.find(kArmorLine) == std::string_view::npos;
}

Decryption::ReadFunction PacketReader(Io::InputSource& input, bool armored,
                                      std::unique_ptr<Decryption::ArmorReader>& armor) {
  Decryption::ReadFunction read = [&input](std::uint8_t* out, std::size_t length) {
    return input.ReadBytes(out, length);
  };
  if (!armored) return read;
  armor = std::make_unique<Decryption::ArmorReader>(std::move(read));
  return [reader = armor.get()](std::uint8_t* out, std::size_t length) { return reader->Read(out, length); };
}

}  // namespace TarnwickEngine::Messages
