#pragma once

#include <QPushButton>

#include "core/engine/conversions.h"

namespace quorlin {

// A button that shows its colour and, when pressed, lets the user choose
// another in the colour dialog (no alpha: a key colour has no transparency).
class ColorPicker : public QPushButton {
  Q_OBJECT

 public:
  ColorPicker(ColourValue colour, QWidget* parent);

  // Red in the low byte, green in the next, blue in the third.
  ColourValue colour_value() const { return colour_; }
  void set_colour_value(ColourValue colour);

 signals:
  // The colour became another, chosen in the dialog or set.
  void ColourChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Choose();

  ColourValue colour_;
};

}  // namespace quorlin
