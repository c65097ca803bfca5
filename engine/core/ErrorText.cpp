/*
 * Looks up result codes in a table built at compile time from the engine's error list.
 * GetErrorString copies the text found, or a numbered fallback, into the caller's buffer through
 * one truncating helper.
 */
#include "engine/core/ErrorText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "engine/abi/ErrorCodes.h"

namespace TarnwickEngine {
namespace {

constexpr ErrorEntry kErrorTable[] = {
#define TARNWICK_ENGINE_ERROR_ENTRY(name, value, text) {value, text},
    TARNWICK_ENGINE_ERRORS(TARNWICK_ENGINE_ERROR_ENTRY)
#undef TARNWICK_ENGINE_ERROR_ENTRY
};

// Compares each pair of entries once; the static_assert below turns a duplicate or out-of-range
// code into a build error.
constexpr bool CodesAreInRangeAndDistinct() {
  for (std::size_t i = 0; i < std::size(kErrorTable); ++i) {
    if (kErrorTable[i].code < SdkAbi::kFirstSdkError || kErrorTable[i].code > SdkAbi::kLastSdkError) return false;
    for (std::size_t j = i + 1; j < std::size(kErrorTable); ++j) {
      if (kErrorTable[i].code == kErrorTable[j].code) return false;
    }
  }
  return true;
}
static_assert(CodesAreInRangeAndDistinct(), "every engine code lies in the SDK's range and has one text");

void CopyTruncated(std::string_view text, std::uint32_t bufferSize, char* buffer) noexcept {
  // bufferSize must be at least 1, which GetErrorString ensures: 0 would wrap to the largest value
  // and lift the limit. With 8, "Unknown error " and its number become "Unknown" plus the NUL.
  const std::size_t length = std::min<std::size_t>(text.size(), bufferSize - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

std::span<const ErrorEntry> ErrorTable() noexcept { return kErrorTable; }

const char* ErrorText(SdkAbi::SdkError code) noexcept {
  for (const ErrorEntry& entry : kErrorTable) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

SdkAbi::SdkError GetErrorString(SdkAbi::SdkError code, std::uint32_t bufferSize, char* buffer) noexcept {
  if (buffer == nullptr || bufferSize == 0) return kPGPError_BadParams;
  if (code < SdkAbi::kFirstSdkError || code > SdkAbi::kLastSdkError) return kPGPError_BadParams;

  if (const char* text = ErrorText(code)) {
    CopyTruncated(text, bufferSize, buffer);
    return kPGPError_NoError;
  }
  constexpr std::string_view kPrefix = "Unknown error ";
  std::array<char, 32> unknown{};
  std::memcpy(unknown.data(), kPrefix.data(), kPrefix.size());
  // The prefix fills 14 of the 32 bytes, leaving 18 for the number. to_chars writes no NUL, so the
  // end pointer gives the length.
  const auto end = std::to_chars(unknown.data() + kPrefix.size(), unknown.data() + unknown.size(), code).ptr;
  CopyTruncated(std::string_view(unknown.data(), static_cast<std::size_t>(end - unknown.data())), bufferSize,
                buffer);
  return kPGPError_NoError;
}

}  // namespace TarnwickEngine
