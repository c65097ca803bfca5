/*
 * Maps an option to an input or output spec by its type, checked before the value is read as the
 * matching C++ type.
 */
#include "engine/io/StreamOptions.h"

#include "engine/io/FileObjects.h"

namespace TarnwickEngine::Io {

std::optional<InputSpec> AsInput(const Option& option) {
  if (option.type == OptionType::InputBuffer) return InputSpec(option.Value<CallerBuffer>());
  if (option.type == OptionType::InputFile) return InputSpec(FileSpecPath(option.Value<ObjectRef>()));
  return std::nullopt;
}

// An empty result means the option names no output, not that an output failed to open.
std::optional<OutputSpec> AsOutput(const Option& option) {
  if (option.type == OptionType::AllocatedOutputBuffer) return OutputSpec(option.Value<OutputBufferTarget>());
  if (option.type == OptionType::OutputFile) return OutputSpec(FileSpecPath(option.Value<ObjectRef>()));
  return std::nullopt;
}

}  // namespace TarnwickEngine::Io
