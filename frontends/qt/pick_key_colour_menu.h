#pragma once

#include <QObject>
#include <QPoint>

namespace quorlin {

class ColorPicker;
class PanelWidget;

// The overlay panel's context menu with its one entry, "取此处颜色为关键色":
// choosing it sets the colour picker to the colour of the pixel that was
// right-clicked, as the panel shows it, exactly as if the user had chosen
// that colour in the colour dialog. Belongs to the panel it serves.
class PickKeyColourMenu : public QObject {
  Q_OBJECT

 public:
  PickKeyColourMenu(PanelWidget* overlay, ColorPicker* picker);

  // Gives the picker the colour at `point` of the panel; does nothing
  // outside the panel.
  void PickAt(const QPoint& point);

 private:
  void OfferMenu(const QPoint& point);

  PanelWidget* overlay_;
  ColorPicker* picker_;
};

}  // namespace quorlin
