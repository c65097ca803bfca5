#include "demo/Label.h"

#include <algorithm>

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void TLabel::Place(int left, int top, int width, int height) {
  placedWidth_ = width;
  setGeometry(left, top, width, height);
  FitWidth();
}

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  FitWidth();
}

void TLabel::FitWidth() {
  const int needed = fontMetrics().horizontalAdvance(text()) + 1;
  resize(std::max(placedWidth_, needed), height());
}
