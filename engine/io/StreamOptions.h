// The input and output an option names, for every call that reads or writes
// data: messages, and key import and export.
#pragma once

#include <optional>

#include "engine/core/Option.h"
#include "engine/io/InputSource.h"
#include "engine/io/OutputSinks.h"

namespace TarnwickEngine::Io {

// The caller's buffer or the file an input option names; nothing for any other option.
std::optional<InputSpec> AsInput(const Option& option);

// The allocated buffer or the file an output option names; nothing for any other option.
std::optional<OutputSpec> AsOutput(const Option& option);

}  // namespace TarnwickEngine::Io
