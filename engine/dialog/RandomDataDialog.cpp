#include "engine/dialog/RandomDataDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EntryGuard.h"
#include "engine/core/RandomPool.h"

namespace TarnwickDialog {
namespace {

using TarnwickEngine::RandomPool;

// The bar counts in int; a request beyond that fills it at INT_MAX.
int BarUnits(std::uint64_t bits) { return static_cast<int>(std::min<std::uint64_t>(bits, INT_MAX)); }

// Watches the application's events for as long as it lives.
class ApplicationFilter {
 public:
  explicit ApplicationFilter(QObject* filter) : filter_(filter) {
    QCoreApplication::instance()->installEventFilter(filter);
  }
  ~ApplicationFilter() {
    // A filter object destroyed meanwhile has already been taken out by Qt.
    if (filter_ != nullptr) QCoreApplication::instance()->removeEventFilter(filter_);
  }
  ApplicationFilter(const ApplicationFilter&) = delete;
  ApplicationFilter& operator=(const ApplicationFilter&) = delete;

 private:
  QPointer<QObject> filter_;
};

}  // namespace

RandomDataDialog::RandomDataDialog(std::uint32_t neededBits, QWidget* parent)
    : QDialog(parent), neededBits_(neededBits), progress_(new QProgressBar(this)) {
  setWindowTitle(QStringLiteral("Random Data"));
  setModal(true);

  auto* instructions =
      new QLabel(QStringLiteral("Your new key needs random data that only you can give.\n\n"
                                "Move the mouse over this window or type random keys until the bar is full. "
                                "The window closes by itself when enough has been collected."),
                 this);
  instructions->setWordWrap(true);

  progress_->setObjectName(QStringLiteral("randomDataProgress"));
  progress_->setRange(0, BarUnits(neededBits_));
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("%v of %m bits"));

  // No mnemonic, no default, no focus: typing random keys must never press it.
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  cancel->setDefault(false);
  cancel->setFocusPolicy(Qt::NoFocus);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(instructions);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  setMinimumWidth(380);
}

SdkAbi::SdkError RandomDataDialog::Collect() {
  poolBitsAtOpen_ = RandomPool::Global().CollectedEventBits();
  const QPointer<RandomDataDialog> alive(this);
  int outcome = Rejected;
  {
    const ApplicationFilter watching(this);
    outcome = exec();
  }
  if (alive == nullptr) return TarnwickEngine::kPGPError_UserAbort;
  if (failure_) return *failure_;
  return outcome == Accepted ? TarnwickEngine::kPGPError_NoError : TarnwickEngine::kPGPError_UserAbort;
}

bool RandomDataDialog::eventFilter(QObject* watched, QEvent* event) {
  if (!isVisible() || !IsOwnWidget(watched)) return false;
  switch (event->type()) {
    case QEvent::MouseMove:
      TakeMouseMove(*static_cast<QMouseEvent*>(event));
      return false;
    case QEvent::KeyPress: {
      const auto& key = *static_cast<QKeyEvent*>(event);
      TakeKeyPress(key);
      return key.key() != Qt::Key_Escape;
    }
    case QEvent::KeyRelease:
      return static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape;
    default:
      return false;
  }
}

bool RandomDataDialog::IsOwnWidget(const QObject* object) const {
  if (!object->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(object);
  return widget == this || isAncestorOf(widget);
}

// One move reaches the window and then the widget under the cursor, and an
// unhandled move climbs to the widget's parents; all of them carry the same
// screen position, so a move is taken once, and only if the mouse moved.
void RandomDataDialog::TakeMouseMove(const QMouseEvent& event) {
  const QPointF position = event.globalPosition();
  if (lastMousePosition_ == position) return;
  lastMousePosition_ = position;
  // The pool mixes in the time of the move, and counts it by its rhythm.
  Feed([](RandomPool& pool) { pool.AddMouseMove(); });
}

// A held key's repeats carry nothing new.
void RandomDataDialog::TakeKeyPress(const QKeyEvent& event) {
  if (event.isAutoRepeat()) return;
  const auto key = static_cast<std::int32_t>(event.key());
  Feed([key](RandomPool& pool) { pool.AddKeystroke(key); });
}

template <class AddEvent>
void RandomDataDialog::Feed(AddEvent&& addEvent) {
  const auto failure = TarnwickEngine::Guarded(
      [&] {
        addEvent(RandomPool::Global());
        ShowProgress();
        return std::optional<SdkAbi::SdkError>{};
      },
      [](SdkAbi::SdkError code) { return std::optional<SdkAbi::SdkError>{code}; });
  if (failure) Fail(*failure);
}

void RandomDataDialog::ShowProgress() {
  const std::uint64_t poolBits = RandomPool::Global().CollectedEventBits();
  // The pool forgets its history when the SDK is cleaned up; what it has
  // counted since then is all collected while the dialog was open.
  if (poolBits < poolBitsAtOpen_) poolBitsAtOpen_ = 0;
  const std::uint64_t collected = poolBits - poolBitsAtOpen_;
  progress_->setValue(BarUnits(std::min<std::uint64_t>(collected, neededBits_)));
  if (collected >= neededBits_) accept();
}

void RandomDataDialog::Fail(SdkAbi::SdkError code) {
  if (!failure_) failure_ = code;
  reject();
}

}  // namespace TarnwickDialog
