// Turning an SDK result code into a message.
#include <string>
#include <vector>

#include "sdk/PGP_SDK.h"

namespace PGP_SDK {
namespace {

// The SDK is told one byte less than the buffer holds, so the text always ends
// in a NUL within the buffer.
constexpr std::size_t kMessageBufferSize = 1028;
constexpr std::uint32_t kMessageSizeGiven = kMessageBufferSize - 1;

}  // namespace

std::string GetSdkErrorText(SdkError code) {
  if (code < SdkAbi::kFirstSdkError || code > SdkAbi::kLastSdkError) {
    return "Undescribed PGP Error " + std::to_string(code);
  }
  std::vector<char> buffer(kMessageBufferSize, '\0');
  const SdkError result = PGPGetErrorString(code, kMessageSizeGiven, buffer.data());
  if (result != 0) {
    throw Exception("Error " + std::to_string(result) + " getting PGP error message " + std::to_string(code));
  }
  buffer.back() = '\0';
  return std::string(buffer.data());
}

}  // namespace PGP_SDK
