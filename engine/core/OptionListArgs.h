// Reading the option lists of a variadic entry: pointer-sized arguments up to
// the end marker. A caller that forgets the marker must not make us read on
// forever, so at most kMaxOptionListArguments lists are read; if the argument
// after them is not the marker the list of arguments counts as not closed and
// the entry fails with kPGPError_BadParams.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/abi/SdkAbi.h"

namespace TarnwickEngine {

inline constexpr std::size_t kMaxOptionListArguments = 4096;

struct OptionListArgs {
  std::vector<SdkAbi::OptionListRef> lists;
  bool closed = false;  // the end marker was met within the limit
};

// Reads from args, which the entry has started after its last fixed argument.
inline OptionListArgs ReadOptionListArgs(std::va_list& args) {
  OptionListArgs result;
  for (std::size_t index = 0; index <= kMaxOptionListArguments; ++index) {
    void* argument = va_arg(args, void*);
    if (reinterpret_cast<std::uintptr_t>(argument) == SdkAbi::kOptionListEndValue) {
      result.closed = true;
      break;
    }
    if (index == kMaxOptionListArguments) break;
    result.lists.push_back(static_cast<SdkAbi::OptionListRef>(argument));
  }
  return result;
}

}  // namespace TarnwickEngine
