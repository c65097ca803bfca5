/*
 * Keeps the radio buttons in a QButtonGroup under ids equal to their list positions, so one index
 * serves lookup, selection and layout. The constructor makes the buttons, connects the callback
 * and lays them out, and a later resize lays them out again. A button that becomes checked, by a
 * click or from code, reaches the callback.
 */
#include "demo/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <algorithm>

#include "demo/CaptionFit.h"

namespace {

// The item column's distance from the box's left and right edges.
constexpr int kItemLeft = 8;
constexpr int kItemRight = 2;

}  // namespace

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  for (int index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(items[index], this);
    buttons_->addButton(button, index);
  }
  // A change of selection toggles two buttons, one off and one on; the test of checked lets a
  // single call through.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked && onClick_) onClick_();
  });
  ArrangeButtons();
}

int TRadioGroup::Count() const { return static_cast<int>(buttons_->buttons().size()); }

QRadioButton* TRadioGroup::Item(int index) const { return qobject_cast<QRadioButton*>(buttons_->button(index)); }

QString TRadioGroup::ItemText(int index) const {
  const QRadioButton* button = Item(index);
  return button != nullptr ? button->text() : QString();
}

void TRadioGroup::SetItemText(int index, const QString& text) {
  if (QRadioButton* button = Item(index)) button->setText(text);
}

int TRadioGroup::ItemIndex() const { return buttons_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  // An index without a button, such as -1, leaves the selection as it was.
  if (QRadioButton* button = Item(index)) button->setChecked(true);
}

int TRadioGroup::CaptionsWidth() const {
  int width = CaptionWidth(*this);
  for (const QAbstractButton* item : buttons_->buttons()) {
    width = std::max(width, kItemLeft + CaptionWidth(*item) + kItemRight);
  }
  return width;
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

// One column of equal rows between the caption and the bottom edge.
void TRadioGroup::ArrangeButtons() {
  const int count = Count();
  if (count == 0) return;
  const int captionHeight = fontMetrics().height();
  const int usable = height() - captionHeight - 5;
  // Height 82 with a font height of 13 leaves 64 usable: four rows of 16, from top 14.
  const int rowHeight = std::max(1, usable / count);
  const int top = captionHeight + 1 + (usable - rowHeight * count) / 2;
  for (int index = 0; index < count; ++index) {
    Item(index)->setGeometry(kItemLeft, top + index * rowHeight, std::max(1, width() - kItemLeft - kItemRight),
                             rowHeight);
  }
}
