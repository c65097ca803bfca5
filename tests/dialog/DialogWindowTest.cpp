// The random-data dialog in a running QApplication, driven by synthetic user
// events: it fills from mouse moves and key presses, shows the bits collected
// since it opened, closes itself when they are reached, can be cancelled,
// opens over the caller's window, and refuses threads other than the
// application's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/RandomPool.h"
#include "tests/dialog/DialogLibraries.h"
#include "tests/dialog/DialogTest.h"
#include "tests/dialog/ModalDriver.h"

namespace {

using SdkAbi::SdkError;
using TarnwickEngine::kPGPError_FeatureNotAvailable;
using TarnwickEngine::kPGPError_UserAbort;
using TarnwickEngine::RandomPool;

constexpr std::uint32_t kNeededBits = 24;

// Consecutive keys differ, so the pool counts every press.
const Qt::Key kKeys[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter,     Qt::Key_A,
                         Qt::Key_Tab,   Qt::Key_7,      Qt::Key_Backspace, Qt::Key_Q};

Qt::Key KeyAt(int tick) { return kKeys[static_cast<std::size_t>(tick) % std::size(kKeys)]; }

// A point inside a widget of that size that moves on every tick.
QPoint PositionAt(QSize size, int tick) {
  const int width = std::max(1, size.width() - 2);
  const int height = std::max(1, size.height() - 2);
  return {1 + (tick * 7) % width, 1 + (tick * 5) % height};
}

QPushButton& CancelButton(QDialog& dialog) {
  auto* button = dialog.findChild<QPushButton*>();
  EXPECT_NE(button, nullptr);
  return *button;
}

// ---------------------------------------------------------------------------
// Filling the bar.

struct UserInput {
  const char* name;
  std::function<void(QDialog&, int tick)> give;
};

void PrintTo(const UserInput& input, std::ostream* out) { *out << input.name; }

const UserInput kUserInputs[] = {
    {"MouseMovedOverTheWindow",
     [](QDialog& dialog, int tick) { QTest::mouseMove(dialog.windowHandle(), PositionAt(dialog.size(), tick)); }},
    // Moves that reach the label, the bar and the button, not the dialog itself.
    {"MouseMovedOverEachWidget",
     [](QDialog& dialog, int tick) {
       const QList<QWidget*> widgets = dialog.findChildren<QWidget*>();
       QWidget* target = widgets[tick % widgets.size()];
       const QPoint local = PositionAt(target->size(), tick);
       QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(QPointF(local)), Qt::NoButton, Qt::MouseButtons{},
                        Qt::NoModifier);
       QCoreApplication::sendEvent(target, &move);
     }},
    {"KeysTypedAtTheDialog", [](QDialog& dialog, int tick) { QTest::keyClick(&dialog, KeyAt(tick)); }},
    // Space and Return among them: typing must never press Cancel.
    {"KeysTypedAtTheCancelButton",
     [](QDialog& dialog, int tick) { QTest::keyClick(&CancelButton(dialog), KeyAt(tick)); }},
};

class FillsFromUserInput : public DialogTest, public ::testing::WithParamInterface<UserInput> {};

TEST_P(FillsFromUserInput, ClosesItselfWhenTheBitsAreCollected) {
  // Events counted before the dialog opens are not the dialog's.
  RandomPool::Global().AddKeystroke(1);
  RandomPool::Global().AddKeystroke(2);
  const std::uint64_t poolBitsBefore = RandomPool::Global().CollectedEventBits();

  std::vector<int> maximums;
  std::vector<std::string> mismatches;
  ModalDriver driver([&](QDialog& dialog, int tick) {
    auto* bar = dialog.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    maximums.push_back(bar->maximum());
    const std::uint64_t collected = RandomPool::Global().CollectedEventBits() - poolBitsBefore;
    const auto expected = static_cast<int>(std::min<std::uint64_t>(collected, kNeededBits));
    if (bar->value() != expected) {
      mismatches.push_back("tick " + std::to_string(tick) + ": bar " + std::to_string(bar->value()) + ", collected " +
                           std::to_string(collected));
    }
    GetParam().give(dialog, tick);
  });

  EXPECT_EQ(Collect(kNeededBits, ParentWindow(0)), 0);
  EXPECT_TRUE(driver.SawDialog());
  EXPECT_GE(RandomPool::Global().CollectedEventBits() - poolBitsBefore, kNeededBits);
  EXPECT_TRUE(std::all_of(maximums.begin(), maximums.end(), [](int maximum) { return maximum == int{kNeededBits}; }));
  EXPECT_TRUE(mismatches.empty()) << mismatches.front();
}

INSTANTIATE_TEST_SUITE_P(Inputs, FillsFromUserInput, ::testing::ValuesIn(kUserInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The pool forgets its count when the SDK is cleaned up; the dialog must not
// read that as a huge amount collected.
using RandomDataDialog = DialogTest;

TEST_F(RandomDataDialog, KeepsCountingAfterThePoolIsWiped) {
  // The pool has counted more before the dialog opens than it will right after the wipe.
  RandomPool::Global().AddKeystroke(1);
  RandomPool::Global().AddKeystroke(2);
  RandomPool::Global().AddKeystroke(3);
  ModalDriver driver([](QDialog& dialog, int tick) {
    if (tick == 0) RandomPool::Global().Wipe();
    QTest::keyClick(&dialog, KeyAt(tick));
  });
  EXPECT_EQ(Collect(kNeededBits, ParentWindow(0)), 0);
  EXPECT_GE(RandomPool::Global().CollectedEventBits(), kNeededBits);
}

// ---------------------------------------------------------------------------
// Cancelling.

struct CancelWay {
  const char* name;
  std::function<void(QDialog&)> cancel;
};

void PrintTo(const CancelWay& way, std::ostream* out) { *out << way.name; }

const CancelWay kCancelWays[] = {
    {"CancelButton", [](QDialog& dialog) { QTest::mouseClick(&CancelButton(dialog), Qt::LeftButton); }},
    {"EscapeKey", [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
    {"WindowClosed", [](QDialog& dialog) { dialog.close(); }},
};

class Cancelled : public DialogTest, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(Cancelled, ReturnsUserAbort) {
  ModalDriver driver([](QDialog& dialog, int) { GetParam().cancel(dialog); });
  EXPECT_EQ(Collect(kNeededBits, ParentWindow(0)), kPGPError_UserAbort);
  EXPECT_TRUE(driver.SawDialog());
}

INSTANTIATE_TEST_SUITE_P(Ways, Cancelled, ::testing::ValuesIn(kCancelWays),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The caller's window.

// What the dialog saw of its place on screen.
struct Placement {
  QWidget* parent = nullptr;
  QWindow* transientParent = nullptr;
  bool modal = false;
  Qt::WindowModality modality = Qt::NonModal;
};

enum class Handle { None, TopLevel, NativeChild, Stale };

struct ParentCase {
  const char* name;
  Handle handle;
  bool overTopLevel;
};

void PrintTo(const ParentCase& row, std::ostream* out) { *out << row.name; }

const ParentCase kParentCases[] = {
    {"NoHandle", Handle::None, false},
    {"TopLevelWindow", Handle::TopLevel, true},
    {"NativeChildOfTheWindow", Handle::NativeChild, true},
    {"HandleOfAClosedWindow", Handle::Stale, false},
};

class ShownOverTheCallersWindow : public DialogTest, public ::testing::WithParamInterface<ParentCase> {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    topLevel_.show();
    child_ = new QWidget(&topLevel_);
    child_->setAttribute(Qt::WA_NativeWindow);
    child_->show();
  }

  std::uintptr_t HandleFor(Handle handle) {
    switch (handle) {
      case Handle::None:
        return 0;
      case Handle::TopLevel:
        return topLevel_.winId();
      case Handle::NativeChild:
        return child_->winId();
      case Handle::Stale: {
        QWidget closed;
        closed.show();
        return closed.winId();
      }
    }
    return 0;
  }

  QWidget topLevel_;
  QWidget* child_ = nullptr;
};

TEST_P(ShownOverTheCallersWindow, AsAnApplicationModalChildOfItsTopLevel) {
  const std::uintptr_t handle = HandleFor(GetParam().handle);
  Placement seen;
  ModalDriver driver([&](QDialog& dialog, int) {
    seen = {dialog.parentWidget(), dialog.windowHandle()->transientParent(), dialog.isModal(), dialog.windowModality()};
    dialog.reject();
  });

  EXPECT_EQ(Collect(kNeededBits, ParentWindow(handle)), kPGPError_UserAbort);
  ASSERT_TRUE(driver.SawDialog());
  if (GetParam().overTopLevel) {
    EXPECT_EQ(seen.parent, &topLevel_);
    EXPECT_EQ(seen.transientParent, topLevel_.windowHandle());
  } else {
    EXPECT_EQ(seen.parent, nullptr);
  }
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

INSTANTIATE_TEST_SUITE_P(Handles, ShownOverTheCallersWindow, ::testing::ValuesIn(kParentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Of several parent-window options, the last one counts.
TEST_F(RandomDataDialog, TakesTheLastParentWindowOption) {
  QWidget first;
  QWidget last;
  first.show();
  last.show();
  QWidget* parent = nullptr;
  ModalDriver driver([&](QDialog& dialog, int) {
    parent = dialog.parentWidget();
    dialog.reject();
  });
  EXPECT_EQ(
      dialogs().CollectRandomData(context(), kNeededBits, ParentWindow(first.winId()), Sdk().Expiration(context(), 7),
                                  ParentWindow(last.winId()), SdkAbi::OptionListEnd()),
      kPGPError_UserAbort);
  EXPECT_EQ(parent, &last);
}

// The caller's window goes away, and takes its child dialog with it.
TEST_F(RandomDataDialog, EndsAsCancelledWhenTheParentIsDestroyed) {
  QPointer<QWidget> topLevel = new QWidget;
  topLevel->show();
  ModalDriver driver([&](QDialog&, int) { delete topLevel.data(); });
  EXPECT_EQ(Collect(kNeededBits, ParentWindow(topLevel->winId())), kPGPError_UserAbort);
  EXPECT_TRUE(topLevel.isNull());
}

// ---------------------------------------------------------------------------
// When nothing is shown.

TEST_F(RandomDataDialog, ZeroBitsReturnAtOnceWithoutAWindow) {
  ModalDriver driver([](QDialog& dialog, int) { dialog.reject(); });
  EXPECT_EQ(Collect(0, ParentWindow(0)), 0);
  EXPECT_FALSE(driver.SawDialog());
}

TEST_F(RandomDataDialog, RefusesThreadsOtherThanTheApplications) {
  const QWidgetList before = QApplication::topLevelWidgets();
  SdkError result = 0;
  std::thread([&] { result = Collect(kNeededBits, ParentWindow(0)); }).join();
  EXPECT_EQ(result, kPGPError_FeatureNotAvailable);
  EXPECT_EQ(QApplication::topLevelWidgets(), before);
}

// ---------------------------------------------------------------------------
// Loaded for one dialog and unloaded after it, as the component does, again
// and again in one application: nothing of the library may stay behind in Qt.

TEST(DialogLibraryLifetime, LoadsShowsAndUnloadsRepeatedly) {
  const std::size_t liveAtStart = TarnwickEngine::LiveObjectCount();
  SdkAbi::ContextRef context = nullptr;
  ASSERT_EQ(Sdk().NewContext(SdkAbi::kContextApiVersion, &context), 0);

  for (int round = 0; round < 3; ++round) {
    {
      const DialogLibrary dialogs;
      ASSERT_EQ(dialogs.Init(), 0);
      SdkAbi::OptionListRef options = nullptr;
      ASSERT_EQ(
          Sdk().BuildOptionList(context, &options, dialogs.ParentWindowHandle(context, 0), SdkAbi::OptionListEnd()), 0);
      ModalDriver driver([](QDialog& dialog, int tick) { QTest::keyClick(&dialog, KeyAt(tick)); });
      EXPECT_EQ(dialogs.CollectRandomData(context, 8, options, SdkAbi::OptionListEnd()), 0) << round;
      EXPECT_EQ(Sdk().FreeOptionList(options), 0);
      EXPECT_EQ(dialogs.Cleanup(), 0);
    }
    EXPECT_EQ(dlopen(TARNWICK_TEST_DIALOG_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library stayed loaded, so this test shows nothing about unloading";
    // Whatever Qt still had queued runs now, with the library gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  EXPECT_EQ(Sdk().FreeContext(context), 0);
  EXPECT_EQ(TarnwickEngine::LiveObjectCount(), liveAtStart);
}

}  // namespace
