// The pieces encoding and decoding build their option lists from alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component/Encoding.h"
#include "component/SdkHandles.h"

namespace Tarnwick::MessageParts {

inline constexpr std::uint32_t kMaxOutputSize = 0x7FFFFFFF;
inline constexpr const char* kTempFilePrefix = "pgp";

inline const std::uint8_t* BytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Pointers and lengths of texts that must not be empty; ERangeError for an empty one.
void AddRequired(const std::vector<std::string>& texts, std::vector<const std::uint8_t*>& buffers,
                 std::vector<std::uint32_t>& lengths);

// The input option for data in memory, or for the file whose path the bytes
// hold (its file object made into spec). False when the file cannot be named.
bool InputOption(ContextRef context, const std::uint8_t* source, std::int32_t length, bool isFile,
                 FileSpecHandle& spec, OptionListRef& option);

// The file object of an output file: the path in outBuffer, or a new
// temporary file whose path then goes into outBuffer. False when it cannot be made.
bool OutputFileSpec(ContextRef context, TBlock& outBuffer, std::int32_t& outLength, FileSpecHandle& spec);

}  // namespace Tarnwick::MessageParts
