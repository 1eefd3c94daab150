#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "core/preview/preview_geometry.h"
#include "core/preview/preview_layers.h"

namespace quorlin {

// The picture area of the preview window: draws the core's layers (the
// latest picture over its part of the full-size picture's area, and
// beneath a part the last picture of the whole) by the core's view
// geometry. The wheel zooms around the pointer, a drag pans, `1` shows 100 % and `0` or Ctrl+0
// fits the window. It keeps fitting while the window is resized until the
// user zooms.
class PreviewCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewCanvas(QWidget* parent);

  // `image` covers `part` of the picture of `full` size: all of it at any
  // reduced size, or a part at the picture's own size.
  void ShowPicture(QImage image, PixelSize full, const PicturePart& part);
  void Fit();
  void ActualSize();
  // `steps` zoom steps in (> 0) or out (< 0), around the canvas point `at`.
  void Zoom(int steps, QPointF at);
  void Pan(QPointF by);
  // The view's keys: `1` 100 %, `0` (with or without Ctrl) fit, + and -
  // zoom around the centre. False for any other key.
  bool ViewKey(int key);

  const PreviewView& view() const { return view_; }
  PixelSize full() const { return layers_.full(); }
  // The latest picture and its part; a null picture before the first.
  const QImage& image() const;
  PicturePart part() const;
  // The picture pixels the canvas shows any part of.
  PicturePart Visible() const { return VisiblePixels(view_, full(), WindowSize()); }
  CanvasState state() const { return {full(), view_, Visible()}; }
  bool fitted() const { return fitted_; }
  // While picking, a left click reports its picture pixel instead of
  // starting a drag.
  void set_picking(bool picking);

 signals:
  // A click while picking, on the full-size picture's pixel (x, y).
  void Picked(std::int32_t x, std::int32_t y);
  // The view's scale or position changed.
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PixelSize WindowSize() const { return {width(), height()}; }
  void SetView(const PreviewView& view, bool fitted);

  PreviewLayers<QImage> layers_;
  PreviewView view_;
  bool fitted_ = true;
  bool dragging_ = false;
  bool picking_ = false;
  QPointF drag_from_;
  // Wheel turns of less than one notch, summed until they make one.
  int wheel_eighths_ = 0;
};

}  // namespace quorlin
