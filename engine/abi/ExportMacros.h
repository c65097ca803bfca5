// How the SDK libraries define their C entries: from the rows of SdkAbi.h, so
// that an entry's name, result and parameters are written once and an export
// cannot drift from its row.
//
// A library says which function implements an entry with one line per entry,
//   #define TARNWICK_IMPLEMENTS_PGPNewContext (TarnwickEngine::NewContext)
// (the parentheses are required) and expands its ABI tables with
// TARNWICK_DEFINE_ENTRY and TARNWICK_DEFINE_VARIADIC_ENTRY. A row without such
// a line is not defined, so the library does not export it and the binding
// reports it missing. The body runs under TarnwickEngine::Guarded with the
// failure result of the entry's result type (EntryFailure below); variadic
// entries hand the option lists they were given to the implementation as one
// OptionListArgs after the fixed arguments. Expand them where
// engine/core/EntryGuard.h and engine/core/OptionListArgs.h are included.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/abi/SdkAbi.h"

// The export libraries are compiled with hidden visibility; only the SDK's
// entries carry this mark and appear in the library's symbol table.
#define TARNWICK_EXPORT __attribute__((visibility("default")))

namespace TarnwickExports {

// What an entry returns when its body throws, chosen by its result type.
template <class Result>
struct EntryFailure;

// Result codes, and the signed counts of the random pool: the code itself.
template <>
struct EntryFailure<SdkAbi::SdkError> {
  static SdkAbi::SdkError Result(SdkAbi::SdkError code) noexcept { return code; }
};

// Unsigned counts: the code read as unsigned; callers test it as signed.
template <>
struct EntryFailure<std::uint32_t> {
  static std::uint32_t Result(SdkAbi::SdkError code) noexcept { return static_cast<std::uint32_t>(code); }
};

// Handles: none.
template <class Object>
struct EntryFailure<Object*> {
  static Object* Result(SdkAbi::SdkError) noexcept { return nullptr; }
};

template <>
struct EntryFailure<void> {
  static void Result(SdkAbi::SdkError) noexcept {}
};

}  // namespace TarnwickExports

// TARNWICK_IF_IMPLEMENTED(Name, text...) is text when TARNWICK_IMPLEMENTS_<Name>
// is defined (as a parenthesised name), and nothing otherwise.
#define TARNWICK_IF_IMPLEMENTED(Name, ...) \
  TARNWICK_PASTE(TARNWICK_IF_, TARNWICK_IS_PARENTHESISED(TARNWICK_IMPLEMENTS_##Name))(__VA_ARGS__)
#define TARNWICK_PASTE(a, b) TARNWICK_PASTE_(a, b)
#define TARNWICK_PASTE_(a, b) a##b
#define TARNWICK_IS_PARENTHESISED(x) TARNWICK_SECOND_OF(TARNWICK_PARENTHESISED_PROBE x, 0, ~)
#define TARNWICK_PARENTHESISED_PROBE(...) ~, 1
#define TARNWICK_SECOND_OF(...) TARNWICK_SECOND_OF_(__VA_ARGS__)
#define TARNWICK_SECOND_OF_(first, second, ...) second
#define TARNWICK_IF_1(...) __VA_ARGS__
#define TARNWICK_IF_0(...)
#define TARNWICK_UNPARENTHESISED(...) __VA_ARGS__

// For the rows X(Name, Result, (parameters), (arguments)).
#define TARNWICK_DEFINE_ENTRY(Name, Ret, Params, Args)                                                 \
  TARNWICK_IF_IMPLEMENTED(Name, extern "C" TARNWICK_EXPORT Ret Name Params {                           \
    return ::TarnwickEngine::Guarded([&]() -> Ret { return TARNWICK_IMPLEMENTS_##Name Args; },          \
                                     ::TarnwickExports::EntryFailure<Ret>::Result);                    \
  })

// For the rows X(Name, Result, (fixed parameters, ...), (fixed arguments), LastFixedArgument).
// The guard is noexcept, so va_end is reached on every path.
#define TARNWICK_DEFINE_VARIADIC_ENTRY(Name, Ret, Params, Args, Last)                                  \
  TARNWICK_IF_IMPLEMENTED(Name, extern "C" TARNWICK_EXPORT Ret Name Params {                           \
    std::va_list optionListArguments;                                                                   \
    va_start(optionListArguments, Last);                                                                \
    const Ret result = ::TarnwickEngine::Guarded(                                                       \
        [&]() -> Ret {                                                                                  \
          return TARNWICK_IMPLEMENTS_##Name(TARNWICK_UNPARENTHESISED Args,                              \
                                            ::TarnwickEngine::ReadOptionListArgs(optionListArguments)); \
        },                                                                                              \
        ::TarnwickExports::EntryFailure<Ret>::Result);                                                  \
    va_end(optionListArguments);                                                                        \
    return result;                                                                                      \
  })
