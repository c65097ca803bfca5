// The C definitions ExportMacros.h makes from rows shaped like those of
// SdkAbi.h: a row is defined only once it names its implementation, and a body
// that throws returns the failure result of the entry's result type.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/ExportMacros.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineError.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/OptionListArgs.h"

namespace {

using SdkAbi::OptionListRef;
using SdkAbi::SdkError;
using TarnwickEngine::OptionListArgs;

// How a body ends: it returns, or it throws one of the kinds the guard tells apart.
enum class Outcome : std::int32_t { Returns, ThrowsEngineError, ThrowsBadAlloc, ThrowsOther };

// The returned values are nonzero, so a body's own result can't be mistaken for a zero or null
// one.
constexpr SdkError kReturnedCode = 7;
constexpr std::uint32_t kReturnedCount = 4096;
// Not constexpr, because a reinterpret_cast is not allowed in a constant expression. The address
// is only compared, never read through.
const OptionListRef kReturnedHandle = reinterpret_cast<OptionListRef>(std::uintptr_t{0x1000});

// Each body calls this first, so its return statement is reached only for Returns. A number
// outside the enum matches no case and also returns normally.
void End(std::int32_t outcome) {
  switch (static_cast<Outcome>(outcome)) {
    case Outcome::Returns:
      return;
    case Outcome::ThrowsEngineError:
      throw TarnwickEngine::EngineError(TarnwickEngine::kPGPError_ItemNotFound);
    case Outcome::ThrowsBadAlloc:
      throw std::bad_alloc();
    case Outcome::ThrowsOther:
      // Derives from neither EngineError nor bad_alloc, so it stands for exceptions the guard has
      // no specific code for.
      throw std::runtime_error("not an engine error");
  }
}

SdkError ReturnCode(std::int32_t outcome) {
  End(outcome);
  return kReturnedCode;
}
std::uint32_t ReturnCount(std::int32_t outcome) {
  End(outcome);
  return kReturnedCount;
}
OptionListRef ReturnHandle(std::int32_t outcome) {
  End(outcome);
  return kReturnedHandle;
}
// With no result to inspect, the test can check only that no exception leaves the entry.
void ReturnNothing(std::int32_t outcome) { End(outcome); }
// The lists given after the fixed argument, when the end marker closed them.
std::uint32_t CountLists(std::int32_t outcome, const OptionListArgs& args) {
  End(outcome);
  // A list without its end marker counts as 0, so losing the marker can't look like a correct
  // count.
  return args.closed ? static_cast<std::uint32_t>(args.lists.size()) : 0;
}

}  // namespace

// A row gives the entry's name, result type, parameter list and the arguments passed on to the
// implementation. The last row has no matching TARNWICK_IMPLEMENTS_ macro below, on purpose.
#define TEST_ENTRY_ROWS(X)                                                          \
  X(TestCodeEntry, SdkAbi::SdkError, (std::int32_t outcome), (outcome))             \
  X(TestCountEntry, std::uint32_t, (std::int32_t outcome), (outcome))               \
  X(TestHandleEntry, SdkAbi::OptionListRef, (std::int32_t outcome), (outcome))      \
  X(TestVoidEntry, void, (std::int32_t outcome), (outcome))                         \
  X(TestUnimplementedEntry, SdkAbi::SdkError, (std::int32_t outcome), (outcome))
// Variadic rows also name the last fixed parameter, which va_start needs in order to find the
// arguments after it.
#define TEST_VARIADIC_ENTRY_ROWS(X)                                                          \
  X(TestVariadicEntry, std::uint32_t, (std::int32_t outcome, ...), (outcome), outcome)       \
  X(TestUnimplementedVariadicEntry, SdkAbi::SdkError, (std::int32_t outcome, ...), (outcome), outcome)

// These must come before the rows are expanded, since a macro defined later would leave its entry
// looking unimplemented. The part after TARNWICK_IMPLEMENTS_ has to match the row's name exactly.
#define TARNWICK_IMPLEMENTS_TestCodeEntry (ReturnCode)
#define TARNWICK_IMPLEMENTS_TestCountEntry (ReturnCount)
#define TARNWICK_IMPLEMENTS_TestHandleEntry (ReturnHandle)
#define TARNWICK_IMPLEMENTS_TestVoidEntry (ReturnNothing)
#define TARNWICK_IMPLEMENTS_TestVariadicEntry (CountLists)

// Expanded outside the unnamed namespace, so the C entries have external linkage, while the bodies
// above can still be named from here.
TEST_ENTRY_ROWS(TARNWICK_DEFINE_ENTRY)
TEST_VARIADIC_ENTRY_ROWS(TARNWICK_DEFINE_VARIADIC_ENTRY)

// Weak, so that their addresses are null unless something defined them.
extern "C" __attribute__((weak)) SdkError TestUnimplementedEntry(std::int32_t outcome);
extern "C" __attribute__((weak)) SdkError TestUnimplementedVariadicEntry(std::int32_t outcome, ...);

namespace {

TEST(GeneratedEntries, RowsWithoutAnImplementationAreNotDefined) {
  // The weak declarations let this link without a definition. With ordinary ones, taking the
  // address would be an unresolved symbol instead of null.
  EXPECT_EQ(&TestUnimplementedEntry, nullptr);
  EXPECT_EQ(&TestUnimplementedVariadicEntry, nullptr);
}

TEST(GeneratedEntries, EachResultTypeHasItsFailureResult) {
  struct Case {
    const char* what;
    Outcome outcome;
    SdkError code;  // what the guard makes of the outcome
  };
  // The 0 in the first row is never compared: where the body returns, the expected values are the
  // constants above.
  const Case kCases[] = {
      {"returns", Outcome::Returns, 0},
      {"engine error", Outcome::ThrowsEngineError, TarnwickEngine::kPGPError_ItemNotFound},
      {"bad_alloc", Outcome::ThrowsBadAlloc, TarnwickEngine::kPGPError_OutOfMemory},
      {"other exception", Outcome::ThrowsOther, TarnwickEngine::kPGPError_InternalError},
  };
  // Made-up handles that are only counted, never followed.
  const OptionListRef lists[] = {reinterpret_cast<OptionListRef>(std::uintptr_t{0x10}),
                                 reinterpret_cast<OptionListRef>(std::uintptr_t{0x20})};
  for (const Case& c : kCases) {
    const auto outcome = static_cast<std::int32_t>(c.outcome);
    const bool returns = c.outcome == Outcome::Returns;
    EXPECT_EQ(TestCodeEntry(outcome), returns ? kReturnedCode : c.code) << c.what;
    // An entry that returns a count reports failure by returning the error code as its count, so
    // the number alone doesn't tell a caller which of the two it got.
    EXPECT_EQ(TestCountEntry(outcome), returns ? kReturnedCount : static_cast<std::uint32_t>(c.code)) << c.what;
    EXPECT_EQ(TestHandleEntry(outcome), returns ? kReturnedHandle : nullptr) << c.what;
    EXPECT_NO_THROW(TestVoidEntry(outcome)) << c.what;
    // Two lists and then the marker give 2. The marker closes the list and isn't counted itself.
    EXPECT_EQ(TestVariadicEntry(outcome, lists[0], lists[1], SdkAbi::OptionListEnd()),
              returns ? 2u : static_cast<std::uint32_t>(c.code))
        << c.what;
  }
}

}  // namespace
