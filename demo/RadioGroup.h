// A group box of radio buttons, one of which is selected, whose item texts
// can be changed at run time. The items are laid out in one column that
// fills the box below its caption, as wide as the box allows.
#pragma once

#include <QGroupBox>
#include <functional>

class QButtonGroup;
class QRadioButton;

class TRadioGroup final : public QGroupBox {
 public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

  int Count() const;
  QRadioButton* Item(int index) const;
  QString ItemText(int index) const;
  void SetItemText(int index, const QString& text);

  // The index of the selected item; -1 when none is.
  int ItemIndex() const;
  void SetItemIndex(int index);

  // Runs whenever another item becomes the selected one, by a click or by SetItemIndex.
  void SetOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

  // The width the box needs for its caption and for the caption of each item
  // in its column.
  int CaptionsWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ArrangeButtons();

  QButtonGroup* buttons_;
  std::function<void()> onClick_;
};
