/*
 * Turns Qt key and mouse button events into virtual-key states and reports their changes to the
 * platform layer. eventFilter() gets a code from VirtualKeyOf() or MouseButtonKey(), and SetKey()
 * compares it with the table, stores it and passes it on. An event without a code changes nothing,
 * and events go on to their receivers either way. The constructor registers the cursor source; the
 * destructor withdraws it and then releases the keys still down.
 */
#include "demo/InputFeed.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/InputState.h"

#include <optional>

namespace {

Platform::CursorPosition CursorFromQt() {
  const QPoint position = QCursor::pos();
  return {position.x(), position.y()};
}

// Virtual-key codes of the keys that are not characters.
struct NamedKey {
  int qtKey;
  std::uint8_t code;
};

// Qt keys may share a code. Tab pressed with Shift arrives as Key_Backtab, but released after
// Shift as Key_Tab; with 0x09 for both, the release clears what the press set.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},     {Qt::Key_Backtab, 0x09},    {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},   {Qt::Key_Shift, 0x10},      {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},       {Qt::Key_AltGr, 0x12},   {Qt::Key_Pause, 0x13},      {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_PageUp, 0x21},  {Qt::Key_PageDown, 0x22},   {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},    {Qt::Key_Up, 0x26},         {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},      {Qt::Key_Print, 0x2C},   {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F},      {Qt::Key_Meta, 0x5B},    {Qt::Key_Super_L, 0x5B},    {Qt::Key_Super_R, 0x5C},
    {Qt::Key_Menu, 0x5D},      {Qt::Key_NumLock, 0x90}, {Qt::Key_ScrollLock, 0x91},
};

// The key a character sits on, on a US keyboard: shifted characters give the
// code of their unshifted key, so a press and its release agree however the
// shift key moved in between.
std::optional<std::uint8_t> CharacterKey(int key) {
  // Qt numbers letters and digits by their ASCII characters, so Key_A is already 0x41 and Key_0 is
  // 0x30.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint8_t>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint8_t>(key);
  switch (key) {
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_Exclam:
      return '1';
    case Qt::Key_At:
      return '2';
    case Qt::Key_NumberSign:
      return '3';
    case Qt::Key_Dollar:
      return '4';
    case Qt::Key_Percent:
      return '5';
    case Qt::Key_AsciiCircum:
      return '6';
    case Qt::Key_Ampersand:
      return '7';
    case Qt::Key_Asterisk:
      return '8';
    case Qt::Key_ParenLeft:
      return '9';
    case Qt::Key_ParenRight:
      return '0';
    // If Shift goes up first, a key pressed as Colon is released as Semicolon; both give 0xBA, so
    // the key does not stay down in the table. The pairs below work alike.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return 0xDE;
    default:
      return std::nullopt;
  }
}

// The codes skip 0x03, which among virtual keys is Cancel and not a mouse button.
std::optional<std::uint8_t> MouseButtonKey(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 0x01;
    case Qt::RightButton:
      return 0x02;
    case Qt::MiddleButton:
      return 0x04;
    case Qt::BackButton:
      return 0x05;
    case Qt::ForwardButton:
      return 0x06;
    default:
      return std::nullopt;
  }
}

// The virtual-key code of a key event (letters and digits as their upper-case
// characters, the usual codes for the other keys); none for a key without one.
std::optional<std::uint8_t> VirtualKeyOf(const QKeyEvent& event) {
  const int key = event.key();
  // Both numberings are consecutive: F5 gives 0x70 + 4 = 0x74, and F24 gives 0x87, still within
  // one byte.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::uint8_t>(0x70 + (key - Qt::Key_F1));
  for (const NamedKey& named : kNamedKeys) {
    if (named.qtKey == key) return named.code;
  }
  // Must come before the raw value below: Key_Exclam is 0x21, which taken as it is would be the
  // code of PageUp instead of that of the 1 key.
  if (auto code = CharacterKey(key)) return code;
  // Keys of other layouts: a code of their own, the same for press and release.
  if (key > 0 && key <= 0xFF) return static_cast<std::uint8_t>(key);
  return std::nullopt;
}

}  // namespace

TKeyboardStateFilter::TKeyboardStateFilter() { Platform::SetCursorSource(&CursorFromQt); }

TKeyboardStateFilter::~TKeyboardStateFilter() {
  Platform::SetCursorSource(nullptr);
  // The platform layer was told that these keys are down, and without the filter no release would
  // reach it.
  ReleaseAll();
}

bool TKeyboardStateFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
      // A held key repeats as pairs of release and press; counting them would show it moving up
      // and down while it stays down.
      if (keyEvent.isAutoRepeat()) break;
      if (const auto code = VirtualKeyOf(keyEvent)) {
        SetKey(*code, event->type() == QEvent::KeyPress ? kKeyDown : 0);
      }
      break;
    }
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this type in place of MouseButtonPress, so it
    // has to count as a press too.
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      const auto& mouseEvent = static_cast<const QMouseEvent&>(*event);
      if (const auto code = MouseButtonKey(mouseEvent.button())) {
        SetKey(*code, event->type() == QEvent::MouseButtonRelease ? 0 : kKeyDown);
      }
      break;
    }
    case QEvent::ApplicationDeactivate:
      ReleaseAll();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void TKeyboardStateFilter::SetKey(std::uint8_t code, std::uint8_t state) {
  // An unhandled key event is offered to parent widgets in turn and passes the application's
  // filter each time; only the first pass changes the state and is reported.
  if (keys_[code] == state) return;
  keys_[code] = state;
  Platform::SetKeyState(code, state);
}

void TKeyboardStateFilter::ReleaseAll() {
  // Keys already up return early in SetKey(), so only those held are reported.
  for (std::size_t code = 0; code < keys_.size(); ++code) SetKey(static_cast<std::uint8_t>(code), 0);
}
