#include "frontends/qt/panel_widget.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace quorlin {

PanelWidget::PanelWidget(DrawPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  setFixedSize(panel_.Width(), panel_.Height());
  // Every pixel comes from the buffer, so erasing first would only flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  panel_.set_on_change([widget = QPointer<PanelWidget>(this)] {
    if (widget) widget->update();
  });
}

void PanelWidget::paintEvent(QPaintEvent* event) {
  const auto content = panel_.content();
  // Wraps the buffer without copying it: rows of 3 * Width() bytes, red,
  // green, blue, top row first, exactly the buffer's layout.
  const QImage image(content.data(), panel_.Width(), panel_.Height(), 3 * panel_.Width(),
                     QImage::Format_RGB888);
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area, image, area);
}

}  // namespace quorlin
