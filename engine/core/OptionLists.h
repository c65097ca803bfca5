// The option-list entries, and the one place where the lists given to any
// variadic entry are checked and their options collected.
#pragma once

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/Option.h"
#include "engine/core/OptionListArgs.h"

namespace TarnwickEngine {

// Copies of the options of all lists given, in order. Every list must be a
// live option list other than a closing list, and the arguments must have been
// closed by the end marker; anything else is kPGPError_BadParams. Temporary
// lists among them are consumed on every path (see OptionList.h).
TARNWICK_ENGINE_API OptionSequence CollectOptions(const OptionListArgs& args);

// The options of the one list a single-list call takes; a temporary list is
// consumed. A closing or dead list is kPGPError_BadParams.
TARNWICK_ENGINE_API OptionSequence CollectSingleList(SdkAbi::OptionListRef list);

// Publishes a new list holding the options given and returns its handle:
// a persistent list (PGPNewOptionList, PGPBuildOptionList) ...
TARNWICK_ENGINE_API SdkAbi::OptionListRef PublishOptionList(OptionSequence options);
// ... or a temporary one (the option constructors).
TARNWICK_ENGINE_API SdkAbi::OptionListRef PublishTemporaryOptionList(OptionSequence options);

// PGPNewOptionList: a new empty list.
TARNWICK_ENGINE_API SdkAbi::SdkError NewOptionList(SdkAbi::ContextRef context, SdkAbi::OptionListRef* outList);
// PGPBuildOptionList: a new list with the options of all lists given. *outList
// is null on every failure.
TARNWICK_ENGINE_API SdkAbi::SdkError BuildOptionList(SdkAbi::ContextRef context, SdkAbi::OptionListRef* outList,
                                                     const OptionListArgs& args);
// PGPAppendOptionList: adds the options of all lists given to the end of list;
// on failure the list is unchanged.
TARNWICK_ENGINE_API SdkAbi::SdkError AppendOptionList(SdkAbi::OptionListRef list, const OptionListArgs& args);
// PGPFreeOptionList. A context's closing list belongs to the context: freeing
// it succeeds and leaves it alone.
TARNWICK_ENGINE_API SdkAbi::SdkError FreeOptionList(SdkAbi::OptionListRef list);
// PGPOLastOption: the context's closing list, the same handle at every call.
TARNWICK_ENGINE_API SdkAbi::OptionListRef LastOption(SdkAbi::ContextRef context);

// For the single-list calls: true when closing is the closing list of context.
TARNWICK_ENGINE_API bool IsClosingListOf(SdkAbi::ContextRef context, SdkAbi::OptionListRef closing);

}  // namespace TarnwickEngine
