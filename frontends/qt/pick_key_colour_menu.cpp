#include "frontends/qt/pick_key_colour_menu.h"

#include <QMenu>

#include "core/form/key_colour_pick.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/runtime_error_box.h"

namespace quorlin {

PickKeyColourMenu::PickKeyColourMenu(PanelWidget* overlay, ColorPicker* picker)
    : QObject(overlay), overlay_(overlay), picker_(picker) {
  overlay_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(overlay_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { RunHandler([this, point] { OfferMenu(point); }); });
}

void PickKeyColourMenu::OfferMenu(const QPoint& point) {
  // The point is kept from the click: the pointer may move on while the
  // menu is open, and the user meant the pixel they right-clicked.
  QMenu menu(overlay_);
  QAction* pick = menu.addAction(QString::fromUtf8(kPickKeyColourText));
  connect(pick, &QAction::triggered, this, [this, point] { PickAt(point); });
  menu.exec(overlay_->mapToGlobal(point));
}

void PickKeyColourMenu::PickAt(const QPoint& point) {
  // The panel's widget shows its content buffer pixel for pixel, without a
  // border, so widget and panel coordinates are the same.
  if (const std::optional<ColourValue> colour = overlay_->panel().PixelColour(point.x(), point.y()))
    picker_->set_colour_value(*colour);
}

}  // namespace quorlin
