/*
 * Shows a colour as a swatch inside a push button and lets a click change it through Qt's colour
 * dialog. ColourValue keeps red in the low byte, then green, then blue, and the two helpers
 * convert between it and QColor.
 */
#include "frontends/qt/color_picker.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

#include "core/form/accessible_names.h"
#include "core/form/main_form.h"
#include "frontends/qt/runtime_error_box.h"

namespace quorlin {
namespace {

QColor ToQColor(ColourValue colour) {
  const auto bits = static_cast<std::uint32_t>(colour);
  // For 0x332211 this gives red 0x11, green 0x22 and blue 0x33; bits above the third byte are
  // dropped.
  return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

ColourValue FromQColor(const QColor& colour) {
  return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

}  // namespace

// colour_ already equals the argument, so the call below fills the tooltip and description but
// emits no ColourChanged.
ColorPicker::ColorPicker(ColourValue colour, QWidget* parent) : QPushButton(parent), colour_(colour) {
  set_colour_value(colour);
  connect(this, &QPushButton::clicked, this, [this] { RunHandler([this] { Choose(); }); });
}

void ColorPicker::set_colour_value(ColourValue colour) {
  const bool changed = colour != colour_;
  colour_ = colour;
  setToolTip(QString::fromStdString(ColourHexText(colour)));
  setAccessibleDescription(QString::fromStdString(AccessibleColourDescription(colour)));
  update();
  if (changed) emit ColourChanged();
}

void ColorPicker::Choose() {
  const QColor chosen = QColorDialog::getColor(ToQColor(colour_), this, QString::fromUtf8(kKeyColourDialogTitle));
  // A cancelled dialog returns an invalid colour, which leaves the value untouched.
  if (chosen.isValid()) set_colour_value(FromQColor(chosen));
}

void ColorPicker::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);  // the button's frame and focus look
  QPainter painter(this);
  const QRect swatch = rect().adjusted(5, 5, -5, -5);
  painter.fillRect(swatch, ToQColor(colour_));
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

}  // namespace quorlin
