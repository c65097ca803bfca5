// The Qt application the dialog is shown in, and the caller's window it is
// shown over. Both only look; neither creates anything.
#pragma once

#include <cstdint>

class QWidget;

namespace TarnwickDialog {

// True when a QApplication (not merely a QCoreApplication) exists, is not
// closing down, and the calling thread is the one it lives in: the only case
// in which a window may be made and shown.
bool CanShowWindowsHere();

// The top-level widget of the window with that handle (a WId of this process),
// or null for 0 or a handle no widget of this process has. Call it only when
// CanShowWindowsHere().
QWidget* TopLevelWidgetOf(std::uintptr_t window);

}  // namespace TarnwickDialog
