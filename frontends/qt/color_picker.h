#pragma once

#include <QPushButton>

#include "core/engine/conversions.h"

namespace quorlin {

// A button that shows its colour and, when pressed, lets the user choose
// another in the colour dialog (no alpha: a key colour has no transparency).
class ColorPicker : public QPushButton {
  Q_OBJECT

 public:
  ColorPicker(ColorValue colour, QWidget* parent);

  // Red in the low byte, green in the next, blue in the third.
  ColorValue colour_value() const { return colour_; }
  void set_colour_value(ColorValue colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Choose();

  ColorValue colour_;
};

}  // namespace quorlin
