// Option lists: making, combining and freeing them, the closing list, the
// option constructors, and the options with sub-lists.
#include <cstdarg>
#include <type_traits>

#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionConstructors.h"
#include "engine/core/OptionListArgs.h"
#include "engine/core/OptionLists.h"

using namespace SdkAbi;
using TarnwickEngine::GuardCode;
using TarnwickEngine::GuardHandle;
using TarnwickEngine::ReadOptionListArgs;

extern "C" {

TARNWICK_EXPORT SdkError PGPNewOptionList(ContextRef context, OptionListRef* outList) {
  // The new list goes back through outList, which leaves the return value free for the error code.
  return GuardCode([&] { return TarnwickEngine::NewOptionList(context, outList); });
}

TARNWICK_EXPORT SdkError PGPFreeOptionList(OptionListRef list) {
  return GuardCode([&] { return TarnwickEngine::FreeOptionList(list); });
}

TARNWICK_EXPORT OptionListRef PGPOLastOption(ContextRef context) {
  // The list itself is the return value, so a failure has no error code to travel in; GuardHandle
  // covers this shape.
  return GuardHandle([&] { return TarnwickEngine::LastOption(context); });
}

// The guards are noexcept, so va_end is reached on every path.
TARNWICK_EXPORT SdkError PGPBuildOptionList(ContextRef context, OptionListRef* outList, ...) {
  std::va_list args;
  // outList is the last fixed parameter, so reading starts at the first option after it. A
  // parameter added behind outList would have to be named here instead.
  va_start(args, outList);
  const SdkError result =
      GuardCode([&] { return TarnwickEngine::BuildOptionList(context, outList, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

TARNWICK_EXPORT SdkError PGPAppendOptionList(OptionListRef list, ...) {
  std::va_list args;
  va_start(args, list);
  // The guard surrounds both the reading of the arguments and the append, so the va_end below is
  // reached if either fails.
  const SdkError result = GuardCode([&] { return TarnwickEngine::AppendOptionList(list, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

TARNWICK_EXPORT OptionListRef PGPOSignWithKey(ContextRef context, KeyObjRef key, ...) {
  std::va_list args;
  va_start(args, key);
  // The sub-options are read before SignWithKey is entered, and the handle it gives is kept until
  // va_end has run.
  const OptionListRef result = GuardHandle(
      [&] { return TarnwickEngine::OptionConstructors::SignWithKey(context, key, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

TARNWICK_EXPORT OptionListRef PGPODetachedSig(ContextRef context, ...) {
  std::va_list args;
  va_start(args, context);
  // There is no key here, so the sub-options start directly after context.
  const OptionListRef result =
      GuardHandle([&] { return TarnwickEngine::OptionConstructors::DetachedSig(context, ReadOptionListArgs(args)); });
  va_end(args);
  return result;
}

// Every option constructor, one row of the ABI table each.
#define TARNWICK_EXPORT_OPTION_CONSTRUCTOR(Name, Ret, Params, Args) \
  TARNWICK_EXPORT Ret Name Params {                                 \
    return GuardHandle([&] { return TarnwickEngine::OptionConstructors::Name Args; }); \
  }
// Each row expands to one guarded entry. The engine constructors in this table carry the entry's
// own name, PGPOInputFile for instance, so the macro calls them by their qualified name; an
// unqualified call would find the entry itself and recurse. SignWithKey and DetachedSig are
// written by hand above because they read a variable argument list.
SDK_ABI_OPTION_CONSTRUCTORS(TARNWICK_EXPORT_OPTION_CONSTRUCTOR)
#undef TARNWICK_EXPORT_OPTION_CONSTRUCTOR

}  // extern "C"

// The seven hand-written entries are checked one by one; the table's entries follow below.
TARNWICK_CHECK_ENTRY(PGPNewOptionList, PGPNewOptionList_Fn);
TARNWICK_CHECK_ENTRY(PGPFreeOptionList, PGPFreeOptionList_Fn);
TARNWICK_CHECK_ENTRY(PGPOLastOption, PGPOLastOption_Fn);
TARNWICK_CHECK_ENTRY(PGPBuildOptionList, PGPBuildOptionList_Fn);
TARNWICK_CHECK_ENTRY(PGPAppendOptionList, PGPAppendOptionList_Fn);
TARNWICK_CHECK_ENTRY(PGPOSignWithKey, PGPOSignWithKey_Fn);
TARNWICK_CHECK_ENTRY(PGPODetachedSig, PGPODetachedSig_Fn);
// Name##_Fn joins the two tokens, so PGPOInputFile is checked against PGPOInputFile_Fn. Ret,
// Params and Args go unused, but the macro must accept them because the table passes four
// arguments per row.
#define TARNWICK_CHECK_OPTION_CONSTRUCTOR(Name, Ret, Params, Args) TARNWICK_CHECK_ENTRY(Name, Name##_Fn);
// The same table drives definitions and checks, so a row added to it gets both.
SDK_ABI_OPTION_CONSTRUCTORS(TARNWICK_CHECK_OPTION_CONSTRUCTOR)
#undef TARNWICK_CHECK_OPTION_CONSTRUCTOR
