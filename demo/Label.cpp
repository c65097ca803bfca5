/*
 * Forwards placing and captioning to the geometry and text of QLabel, keeping no state.
 */
#include "demo/Label.h"

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void TLabel::Place(int left, int top, int width, int height) { setGeometry(left, top, width, height); }

void TLabel::SetCaption(const QString& caption) { setText(caption); }
