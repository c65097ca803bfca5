#include "demo/CaptionFit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>

#include "demo/RadioGroup.h"

namespace {

// Controls closer together than this keep their distance when pushed; those
// further apart close up to it first.
constexpr int kCloseGap = 8;

// Wide enough that a style's room for a caption never depends on the control's own width.
constexpr int kRoomyWidth = 4096;

int ButtonCaptionWidth(const QAbstractButton& button, int advance) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  option.rect.setWidth(kRoomyWidth);
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QRadioButton*>(&button) != nullptr) {
    contents = QStyle::SE_RadioButtonContents;
  } else if (qobject_cast<const QCheckBox*>(&button) != nullptr) {
    contents = QStyle::SE_CheckBoxContents;
  } else if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
    if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
  } else {
    return 0;
  }
  const QRect room = button.style()->subElementRect(contents, &option, &button);
  return advance + kRoomyWidth - room.width();
}

int TitleWidth(const QGroupBox& box) {
  if (box.title().isEmpty()) return 0;
  QStyleOptionGroupBox option;
  option.initFrom(&box);
  option.text = box.title();
  option.lineWidth = 1;
  option.textAlignment = box.alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box.isFlat()) option.features |= QStyleOptionFrame::Flat;
  option.rect.setWidth(kRoomyWidth);
  const QRect title = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
  // The same margin after the title as before it.
  return title.width() + 2 * std::max(0, title.left());
}

int End(const QRect& rect) { return rect.left() + rect.width(); }

// The right margin a parent keeps after the controls in it, from their designed places.
int DesignedMargin(const QRect& parent, int childrenEnd) {
  return std::clamp(parent.width() - childrenEnd, 0, kCloseGap);
}

bool SameRows(const QRect& one, const QRect& other) {
  return one.top() < other.top() + other.height() && other.top() < one.top() + one.height();
}

}  // namespace

int CaptionWidth(const QWidget& control) {
  const QFontMetrics metrics = control.fontMetrics();
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    return metrics.horizontalAdvance(label->text()) + control.width() - control.contentsRect().width();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    return ButtonCaptionWidth(*button, metrics.horizontalAdvance(button->text()));
  }
  if (const auto* box = qobject_cast<const QGroupBox*>(&control)) return TitleWidth(*box);
  return 0;
}

TCaptionFit::TCaptionFit(QWidget& window) : root_(Record(window, true)) {}

TCaptionFit::Node TCaptionFit::Record(QWidget& widget, bool container) {
  Node node{&widget, widget.geometry(), container, {}};
  if (!container) return node;
  for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;  // dialogs owned by the window
    // A radio group places its own items.
    const bool plainGroup = qobject_cast<QGroupBox*>(child) != nullptr && dynamic_cast<TRadioGroup*>(child) == nullptr;
    node.children.push_back(Record(*child, plainGroup));
  }
  // Left to right by designed place: whatever pushes a control is placed before it.
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const Node& one, const Node& other) { return one.designed.left() < other.designed.left(); });
  return node;
}

void TCaptionFit::Apply() {
  QWidget& window = *root_.widget;
  // The window never narrows again, so that it does not jump as the captions change.
  const int width = std::max(Fit(root_), window.width());
  if (width != window.width()) window.setFixedSize(width, root_.designed.height());
  Stretch(root_, width);
}

// Places the node's children and gives the width the node needs.
int TCaptionFit::Fit(const Node& node) {
  const QWidget& widget = *node.widget;
  if (!node.container) {
    const auto* group = dynamic_cast<const TRadioGroup*>(&widget);
    return std::max(node.designed.width(), group != nullptr ? group->CaptionsWidth() : CaptionWidth(widget));
  }

  struct Placed {
    const Node* node;
    bool shown;
    int left;
    int width;
  };
  std::vector<Placed> placed;
  for (const Node& child : node.children) {
    placed.push_back({&child, !child.widget->isHidden(), child.designed.left(), Fit(child)});
  }

  for (auto column = placed.begin(); column != placed.end();) {
    const int left = column->node->designed.left();
    const auto next =
        std::find_if(column, placed.end(), [left](const Placed& p) { return p.node->designed.left() != left; });
    int shift = 0;
    for (auto member = column; member != next; ++member) {
      if (!member->shown) continue;
      for (auto before = placed.begin(); before != column; ++before) {
        const QRect& pusher = before->node->designed;
        if (!before->shown || End(pusher) > left || !SameRows(pusher, member->node->designed)) continue;
        // A label's caption may run up to the field it names, as in the designed places.
        const bool label = qobject_cast<const QLabel*>(before->node->widget) != nullptr;
        const int gap = label ? 0 : std::min(kCloseGap, left - End(pusher));
        shift = std::max(shift, before->left + before->width + gap - left);
      }
    }
    for (auto member = column; member != next; ++member) {
      if (member->shown) member->left += shift;
    }
    column = next;
  }

  int designedEnd = 0;
  int neededEnd = 0;
  for (const Placed& child : placed) {
    const QRect& designed = child.node->designed;
    designedEnd = std::max(designedEnd, End(designed));
    if (child.shown) neededEnd = std::max(neededEnd, child.left + child.width);
    child.node->widget->setGeometry(child.left, designed.top(), child.width, designed.height());
  }
  const int margin = DesignedMargin(node.designed, designedEnd);
  return std::max({node.designed.width(), CaptionWidth(widget), neededEnd + margin});
}

// Widens the group boxes designed to reach a container's right margin to reach
// it again, the container now as wide as given.
void TCaptionFit::Stretch(const Node& node, int width) {
  int designedEnd = 0;
  for (const Node& child : node.children) designedEnd = std::max(designedEnd, End(child.designed));
  const int reach = width - DesignedMargin(node.designed, designedEnd);
  for (const Node& child : node.children) {
    QWidget& box = *child.widget;
    if (box.isHidden() || qobject_cast<QGroupBox*>(&box) == nullptr || End(child.designed) != designedEnd) continue;
    if (box.x() + box.width() < reach) box.resize(reach - box.x(), box.height());
    if (child.container) Stretch(child, box.width());
  }
}
