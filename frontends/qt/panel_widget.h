#pragma once

#include <QWidget>

#include "core/panel/draw_panel.h"

namespace quorlin {

// Shows a DrawPanel's content buffer. The widget holds no picture logic: it
// paints the requested area straight from the buffer, never decoding or
// drawing again, and asks for a repaint whenever the panel's content
// changes, so the change is on screen by the next pass of the event loop.
//
// A plain child widget: Qt hands drops to widgets itself, so the panel needs
// no native window of its own to act as a drop target.
class PanelWidget : public QWidget {
 public:
  // Shows `panel`, which the caller owns; either may go first (the panel's
  // change callback checks that the widget is still there). The widget
  // takes the panel's size and keeps it.
  explicit PanelWidget(DrawPanel& panel, QWidget* parent = nullptr);

  DrawPanel& panel() { return panel_; }
  const DrawPanel& panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DrawPanel& panel_;
};

}  // namespace quorlin
