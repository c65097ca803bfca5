// A one-line caption that sizes itself to its text: it keeps its place and
// height, and is as wide as its text, never narrower than it was placed.
#pragma once

#include <QLabel>

class TLabel final : public QLabel {
 public:
  TLabel(const QString& caption, QWidget* parent);

  void Place(int left, int top, int width, int height);
  void SetCaption(const QString& caption);

 private:
  void FitWidth();

  int placedWidth_ = 0;
};
