// The option constructors: each checks its context and arguments and returns
// a new list holding one option, or throws (the entry then returns null).
// They have the exact names and parameters of the exported entries, so the
// export library forwards to them row by row from the ABI table.
#pragma once

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/OptionListArgs.h"

namespace TarnwickEngine::OptionConstructors {

using namespace SdkAbi;

#define TARNWICK_ENGINE_DECLARE_OPTION(Name, Ret, Params, Args) TARNWICK_ENGINE_API Ret Name Params;
SDK_ABI_OPTION_CONSTRUCTORS(TARNWICK_ENGINE_DECLARE_OPTION)
#undef TARNWICK_ENGINE_DECLARE_OPTION

// PGPOSignWithKey and PGPODetachedSig: the options of the lists given become
// the option's sub-options.
TARNWICK_ENGINE_API OptionListRef SignWithKey(ContextRef context, KeyObjRef key, const OptionListArgs& args);
TARNWICK_ENGINE_API OptionListRef DetachedSig(ContextRef context, const OptionListArgs& args);

// Longest algorithm list PGPOPreferredAlgorithms takes.
inline constexpr std::uint32_t kMaxPreferredAlgorithms = 64;

}  // namespace TarnwickEngine::OptionConstructors
