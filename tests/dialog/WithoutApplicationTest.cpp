// The dialog library in a process that has no QApplication: argument checks,
// the parent-window option, the refusal to show anything, and what the two
// companion libraries export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <set>
#include <string>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Option.h"
#include "engine/core/OptionList.h"
#include "engine/core/Registry.h"
#include "tests/dialog/DialogLibraries.h"
#include "tests/dialog/DialogTest.h"
#include "tests/support/engine/ExportedSymbols.h"

namespace {

using SdkAbi::ContextRef;
using SdkAbi::OptionListRef;
using TarnwickEngine::kPGPError_BadParams;
using TarnwickEngine::kPGPError_FeatureNotAvailable;

// ---------------------------------------------------------------------------
// No window without a QApplication on the calling thread.

enum class Host { NoApplication, CoreApplicationOnly };

// GoogleTest calls this to show the parameter in its messages; the test's name suffix comes
// separately from the lambda given to INSTANTIATE_TEST_SUITE_P.
void PrintTo(Host host, std::ostream* out) {
  *out << (host == Host::NoApplication ? "NoApplication" : "CoreApplicationOnly");
}

class RefusedWithoutGuiApplication : public DialogTest, public ::testing::WithParamInterface<Host> {};

TEST_P(RefusedWithoutGuiApplication, ReturnsFeatureNotAvailableAndMakesNoApplication) {
  // QCoreApplication keeps a reference to argc and uses argv throughout its life, so both are
  // declared before core and outlive it.
  int argc = 1;
  char name[] = "dialog_tests";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> core;
  // In this case an application instance exists but is not a QApplication, so a library that only
  // tested instance() for null would go on to show a window.
  if (GetParam() == Host::CoreApplicationOnly) core = std::make_unique<QCoreApplication>(argc, argv);
  // Null for NoApplication and core's address for CoreApplicationOnly; comparing with it
  // afterwards catches an application left behind as well as one that replaced core.
  QCoreApplication* const before = QCoreApplication::instance();

  EXPECT_EQ(Collect(16, ParentWindow(0)), kPGPError_FeatureNotAvailable);
  // Here the end marker is the first variable argument, so the refusal must not depend on finding
  // a list.
  EXPECT_EQ(CollectWithoutOptions(1), kPGPError_FeatureNotAvailable);
  EXPECT_EQ(QCoreApplication::instance(), before) << "the library must not make an application of its own";
}

INSTANTIATE_TEST_SUITE_P(Hosts, RefusedWithoutGuiApplication,
                         ::testing::Values(Host::NoApplication, Host::CoreApplicationOnly), [](const auto& info) {
                           return std::string(info.param == Host::NoApplication ? "NoApplication"
                                                                                : "CoreApplicationOnly");
                         });

// Nothing to collect: success at once, window or no window.
using WithoutApplication = DialogTest;

TEST_F(WithoutApplication, ZeroBitsSucceedAtOnce) {
  EXPECT_EQ(Collect(0, ParentWindow(0)), 0);
  EXPECT_EQ(CollectWithoutOptions(0), 0);
}

// The component's sequence: init, a list built from the parent-window option,
// the dialog, clean-up; the built list is still the component's to free.
TEST_F(WithoutApplication, InitAndCleanupSucceedAroundARefusedDialog) {
  EXPECT_EQ(dialogs().Init(), 0);
  // The inner list is not kept, so the build has to consume it, or the live-object check in
  // TearDown fails. Only the built list is registered for freeing.
  const OptionListRef options = Built(ParentWindow(0));
  EXPECT_EQ(Collect(64, options), kPGPError_FeatureNotAvailable);
  // The dialog call must leave a built list alive, unlike a parent-window list passed directly.
  // The lookup is needed because TearDown ignores what FreeOptionList returns and would not notice
  // a list that had already gone.
  EXPECT_NE(TarnwickEngine::Lookup<TarnwickEngine::OptionList>(options), nullptr);
  EXPECT_EQ(dialogs().Cleanup(), 0);
}

// A parent-window list given straight to the dialog call goes with it,
// whatever the call returns.
struct ConsumingCall {
  const char* name;
  std::uint32_t neededBits;
  // False passes a context handle that has already been freed.
  bool liveContext;
  // True puts a freed list in front of the live one in the same call.
  bool withDeadList;
  SdkAbi::SdkError expected;
};

// The rows cover success, refusal and both kinds of bad argument, because the live list must be
// gone after each. In BadContext the call fails on its first argument and still has to consume the
// list that follows.
const ConsumingCall kConsumingCalls[] = {
    {"NothingToCollect", 0, true, false, 0},
    {"RefusedWithoutApplication", 16, true, false, kPGPError_FeatureNotAvailable},
    {"BadContext", 16, false, false, kPGPError_BadParams},
    {"BesideADeadList", 16, true, true, kPGPError_BadParams},
};

void PrintTo(const ConsumingCall& row, std::ostream* out) { *out << row.name; }

class ParentWindowList : public DialogTest, public ::testing::WithParamInterface<ConsumingCall> {};

TEST_P(ParentWindowList, GoesWithTheCallItIsPassedTo) {
  const ConsumingCall& row = GetParam();
  // The freed context and the dead list are made for every row, even those that don't use them, so
  // the rows differ only in what is passed to the call.
  ContextRef freed = nullptr;
  ASSERT_EQ(Sdk().NewContext(SdkAbi::kContextApiVersion, &freed), 0);
  ASSERT_EQ(Sdk().FreeContext(freed), 0);
  const OptionListRef dead = dialogs().ParentWindowHandle(context(), 0);
  ASSERT_EQ(Sdk().FreeOptionList(dead), 0);

  // Deliberately not passed to Keep: releasing this list is the behaviour under test, and keeping
  // it would free it a second time in TearDown.
  const OptionListRef list = ParentWindow(0x2a);
  const ContextRef target = row.liveContext ? context() : freed;
  // The dead list comes first, so a call that stopped at the first bad list would leave the live
  // one behind. For BesideADeadList the result must be kPGPError_BadParams and the lookup below
  // must still find nothing.
  const SdkAbi::SdkError result =
      row.withDeadList ? dialogs().CollectRandomData(target, row.neededBits, dead, list, SdkAbi::OptionListEnd())
                       : dialogs().CollectRandomData(target, row.neededBits, list, SdkAbi::OptionListEnd());
  EXPECT_EQ(result, row.expected);
  EXPECT_EQ(TarnwickEngine::Lookup<TarnwickEngine::OptionList>(list), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Calls, ParentWindowList, ::testing::ValuesIn(kConsumingCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bad arguments are refused before anything else, even when no bits are asked.

enum class ContextArg { Live, Null, Freed, OptionListHandle };
// ClosingList stands for the list that LastOption returns, passed where an ordinary list belongs
// and followed by the usual end marker.
enum class ListArg { Valid, Null, Freed, ClosingList };

struct BadArguments {
  const char* name;
  ContextArg context;
  ListArg list;
};

void PrintTo(const BadArguments& row, std::ostream* out) { *out << row.name; }

// Each row spoils one argument and leaves the other valid, so kPGPError_BadParams can be traced to
// that argument alone. A new row should keep to this.
const BadArguments kBadArguments[] = {
    {"NullContext", ContextArg::Null, ListArg::Valid},
    {"FreedContext", ContextArg::Freed, ListArg::Valid},
    {"ListHandleAsContext", ContextArg::OptionListHandle, ListArg::Valid},
    {"NullList", ContextArg::Live, ListArg::Null},
    {"FreedList", ContextArg::Live, ListArg::Freed},
    {"ClosingListAmongTheLists", ContextArg::Live, ListArg::ClosingList},
};

class BadDialogArguments : public DialogTest,
                           public ::testing::WithParamInterface<std::tuple<BadArguments, std::uint32_t>> {
 protected:
  // Returns a handle that was valid once, to tell a stale context from a null one. The checks are
  // EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a value.
  ContextRef FreedContext() {
    ContextRef other = nullptr;
    EXPECT_EQ(Sdk().NewContext(SdkAbi::kContextApiVersion, &other), 0);
    EXPECT_EQ(Sdk().FreeContext(other), 0);
    return other;
  }

  ContextRef ContextFor(ContextArg kind) {
    switch (kind) {
      case ContextArg::Live:
        return context();
      case ContextArg::Null:
        return nullptr;
      case ContextArg::Freed:
        return FreedContext();
      case ContextArg::OptionListHandle:
        // A live handle of the wrong kind, which a check for null or freed handles alone would let
        // through. It is kept because the call receives it as a context, not as a list to consume;
        // TearDown frees it.
        return reinterpret_cast<ContextRef>(Keep(ParentWindow(0)));
    }
    return nullptr;
  }

  OptionListRef ListFor(ListArg kind) {
    switch (kind) {
      case ListArg::Valid:
        // Not kept, so the call has to consume this list even when it rejects the context beside
        // it; otherwise TearDown counts a live object too many.
        return ParentWindow(0);
      case ListArg::Null:
        return nullptr;
      case ListArg::Freed: {
        const OptionListRef list = dialogs().ParentWindowHandle(context(), 0);
        EXPECT_EQ(Sdk().FreeOptionList(list), 0);
        return list;
      }
      case ListArg::ClosingList:
        return Sdk().LastOption(context());
    }
    return nullptr;
  }
};

TEST_P(BadDialogArguments, AreBadParams) {
  const auto& [row, neededBits] = GetParam();
  const ContextRef target = ContextFor(row.context);
  // ListFor builds on the fixture's own live context, not on target, so the list is sound even in
  // the rows where the context is bad.
  const OptionListRef list = ListFor(row.list);
  EXPECT_EQ(dialogs().CollectRandomData(target, neededBits, list, SdkAbi::OptionListEnd()), kPGPError_BadParams);
}

// Six rows with two bit counts give twelve tests, named like NullContext_0Bits. The zero matters:
// with good arguments it returns 0 at once, so these tests fail if that shortcut runs before the
// argument checks.
INSTANTIATE_TEST_SUITE_P(Rows, BadDialogArguments,
                         ::testing::Combine(::testing::ValuesIn(kBadArguments), ::testing::Values(0u, 16u)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "Bits";
                         });

// ---------------------------------------------------------------------------
// The parent-window option.

class ParentWindowOption : public DialogTest, public ::testing::WithParamInterface<std::uintptr_t> {};

// The whole handle travels, not its low 32 bits.
TEST_P(ParentWindowOption, HoldsOneOptionWithTheWholeHandle) {
  // No dialog call takes this list, so the fixture has to free it.
  const OptionListRef list = Keep(ParentWindow(GetParam()));
  const auto found = TarnwickEngine::Lookup<TarnwickEngine::OptionList>(list);
  ASSERT_NE(found, nullptr);
  // Stops the test here when the list is empty, because front() on an empty container is
  // undefined.
  ASSERT_EQ(found->Options().size(), 1u);
  const TarnwickEngine::Option& option = found->Options().front();
  EXPECT_EQ(option.type, TarnwickEngine::OptionType::UIParentWindow);
  const auto* value = option.As<TarnwickEngine::ParentWindowValue>();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->window, GetParam());
}

// With a 64-bit uintptr_t the last value is 0xFFFFFFFF0000000F. Cut to 32 bits it becomes 0xF, and
// sign extension would not restore the upper half, so either mistake shows.
INSTANTIATE_TEST_SUITE_P(Handles, ParentWindowOption,
                         ::testing::Values(std::uintptr_t{0}, std::uintptr_t{0x2a}, ~std::uintptr_t{0} - 0xFFFF'FFF0u));

TEST_F(WithoutApplication, ParentWindowHandleWithABadContextIsNull) {
  ContextRef freed = nullptr;
  ASSERT_EQ(Sdk().NewContext(SdkAbi::kContextApiVersion, &freed), 0);
  ASSERT_EQ(Sdk().FreeContext(freed), 0);
  // Stays alive through the loop, so its handle is refused for being a list and not for being
  // stale.
  const OptionListRef someList = Keep(ParentWindow(0));

  for (ContextRef bad : {ContextRef{nullptr}, freed, reinterpret_cast<ContextRef>(someList)}) {
    // A list returned by mistake would belong to nobody, so TearDown's live-object check would
    // fail as well. Printing the handle tells which of the three contexts was accepted.
    EXPECT_EQ(dialogs().ParentWindowHandle(bad, 0x2a), nullptr) << bad;
  }
}

// ---------------------------------------------------------------------------
// What the libraries export.

// C entries only: an unoptimised build also emits some of the toolkit's own
// inline members (mangled C++ names) with the visibility the toolkit gives them.
TEST(CompanionLibraries, DialogLibraryExportsExactlyItsFourEntries) {
  const std::set<std::string> expected = {"PGPsdkUILibInit", "PGPsdkUILibCleanup", "PGPOUIParentWindowHandle",
                                          "PGPCollectRandomDataDialog"};
  std::set<std::string> entries;
  for (const std::string& name : ExportedFunctionNames(TARNWICK_TEST_DIALOG_LIBRARY)) {
    // Mangled names in the Itanium C++ ABI begin with _Z. Any other extra export stays in the set
    // and fails the comparison, as does a missing entry.
    if (!name.starts_with("_Z")) entries.insert(name);
  }
  EXPECT_EQ(entries, expected);
}

TEST(CompanionLibraries, NetworkLibraryLoadsAndExportsNoSdkName) {
  void* library = OpenLibrary(TARNWICK_TEST_NETWORK_LIBRARY);
  // The handle serves only to show that the library loads and closes; the export check below works
  // from the path.
  EXPECT_EQ(dlclose(library), 0);
  for (const std::string& name : ExportedFunctionNames(TARNWICK_TEST_NETWORK_LIBRARY)) {
    EXPECT_FALSE(name.starts_with("PGP")) << name;
  }
}

}  // namespace
