// Keeps every caption of a window whole in the font the window really gets.
//
// The window places its controls for one face. Where that face is missing, a
// wider one stands in and a caption can outgrow its place. The control then
// widens to the right as far as its caption needs; the controls beside it on
// its rows move right as far as they must (a column, the controls with one left
// edge, moves as one, so fields stay aligned); and a parent widens to hold its
// children with the right margin it had, up to the window, which never
// narrows again. A group box that reached to its parent's right margin then
// reaches to it again. Where every caption fits, every control keeps its place
// and size.
#pragma once

#include <QRect>
#include <vector>

class QWidget;

// The width a label, button, radio button or group box needs for its caption
// in its own font, as its style draws it; 0 for any other control.
int CaptionWidth(const QWidget& control);

class TCaptionFit {
 public:
  // Takes the places of the window's controls as they are now as the designed ones.
  explicit TCaptionFit(QWidget& window);

  // Lays the window out again from the designed places, for the captions and
  // the shown controls of now. A hidden control is as wide as its caption
  // needs, at its designed left edge, and moves no other.
  void Apply();

 private:
  struct Node {
    QWidget* widget;
    QRect designed;
    bool container;  // the window and its plain group boxes: the controls inside are placed here
    std::vector<Node> children;
  };

  static Node Record(QWidget& widget, bool container);
  static int Fit(const Node& node);
  static void Stretch(const Node& node, int width);

  Node root_;
};
