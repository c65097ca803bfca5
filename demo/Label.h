// A one-line caption with its place and height. The window widens it where
// its text needs more room than it was placed with (demo/CaptionFit.h).
#pragma once

#include <QLabel>

class TLabel final : public QLabel {
 public:
  TLabel(const QString& caption, QWidget* parent);

  void Place(int left, int top, int width, int height);
  void SetCaption(const QString& caption);
};
