/*
 * Draws the preview's picture layers and turns mouse, wheel and key input into changes of the
 * view. Every change goes through SetView, which stores the view and the fitted flag, repaints and
 * emits ViewChanged. Fit, ActualSize, Zoom and Pan work out the new view with the core's geometry
 * functions. While fitted_ holds, a new picture or a resize fits again; otherwise the current view
 * is only kept within the window. In picking mode a left click reports its source pixel instead of
 * starting a drag.
 */
#include "frontends/qt/preview_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace quorlin {
namespace {

// One notch of an ordinary wheel, in Qt's eighths of a degree.
constexpr int kNotch = 120;

}  // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 150);
  setCursor(Qt::OpenHandCursor);
}

void PreviewCanvas::ShowPicture(QImage image, PixelSize full, const PicturePart& part) {
  // The view is refitted or held only when Show returns true; the repaint below happens either
  // way.
  if (layers_.Show(std::move(image), full, part)) {
    if (fitted_) {
      Fit();
    } else {
      SetView(HeldInWindow(view_, full, WindowSize()), false);
    }
  }
  update();
}

const QImage& PreviewCanvas::image() const {
  // A function-local static null image lets callers get a reference before the first picture
  // arrives.
  static const QImage none;
  return layers_.latest() != nullptr ? layers_.latest()->picture : none;
}

PicturePart PreviewCanvas::part() const { return layers_.latest() != nullptr ? layers_.latest()->part : PicturePart{}; }

void PreviewCanvas::Fit() { SetView(FitView(full(), WindowSize()), true); }

void PreviewCanvas::ActualSize() { SetView(ActualSizeView(view_, full(), WindowSize()), false); }

void PreviewCanvas::Zoom(int steps, QPointF at) {
  SetView(ZoomAround(view_, SteppedScale(view_.scale, steps), at.x(), at.y(), full(), WindowSize()), false);
}

void PreviewCanvas::Pan(QPointF by) { SetView(Panned(view_, by.x(), by.y(), full(), WindowSize()), false); }

void PreviewCanvas::SetView(const PreviewView& view, bool fitted) {
  view_ = view;
  fitted_ = fitted;
  update();
  emit ViewChanged();
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // Before the first picture, or while the full width is zero, only the background is drawn.
  if (image().isNull() || full().width <= 0) return;
  // A picture shown smaller than it is is smoothed; shown at its own size
  // or larger, each of its pixels is a sharp block.
  for (const auto* layer : {layers_.beneath(), layers_.latest()}) {
    if (layer == nullptr) continue;
    const PicturePart& part = layer->part;
    // Part coordinates are in full-size pixels, so the view scales and offsets them: scale 0.5,
    // view left 10 and part left 200 put the layer at x 110.
    const QRectF target(view_.left + part.left * view_.scale, view_.top + part.top * view_.scale,
                        part.width * view_.scale, part.height * view_.scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < layer->picture.width());
    painter.drawImage(target, layer->picture);
  }
}

void PreviewCanvas::resizeEvent(QResizeEvent*) {
  if (fitted_) {
    Fit();
  } else {
    SetView(HeldInWindow(view_, full(), WindowSize()), false);
  }
}

void PreviewCanvas::wheelEvent(QWheelEvent* event) {
  // Wheel deltas are summed and split into whole notches: 300 gives 2 steps and keeps 60, and -300
  // gives -2 steps and keeps -60, since C++ division truncates toward zero.
  wheel_eighths_ += event->angleDelta().y();
  const int steps = wheel_eighths_ / kNotch;
  wheel_eighths_ %= kNotch;
  if (steps != 0) Zoom(steps, event->position());
  event->accept();
}

void PreviewCanvas::set_picking(bool picking) {
  picking_ = picking;
  setCursor(picking ? Qt::CrossCursor : Qt::OpenHandCursor);
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (picking_) {
    const QPoint at = event->position().toPoint();
    // A click where either coordinate has no value emits nothing.
    const std::optional<std::int32_t> x = SourceColumn(view_, at.x(), full().width);
    const std::optional<std::int32_t> y = SourceRow(view_, at.y(), full().height);
    if (x && y) emit Picked(*x, *y);
    return;
  }
  dragging_ = true;
  drag_from_ = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  // Pans by the movement since the last event, then moves the origin, so each event applies only
  // its own delta.
  Pan(event->position() - drag_from_);
  drag_from_ = event->position();
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // A release with no drag running, as after a pick, leaves the cursor as it is.
  if (!dragging_) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
}

bool PreviewCanvas::ViewKey(int key) {
  switch (key) {
    case Qt::Key_1:
      ActualSize();
      return true;
    case Qt::Key_0:
      Fit();
      return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      // With no pointer position for a key, the zoom centres on the middle of the canvas.
      Zoom(1, QPointF(width() / 2.0, height() / 2.0));
      return true;
    case Qt::Key_Minus:
      Zoom(-1, QPointF(width() / 2.0, height() / 2.0));
      return true;
    default:
      return false;
  }
}

void PreviewCanvas::keyPressEvent(QKeyEvent* event) {
  if (!ViewKey(event->key())) QWidget::keyPressEvent(event);
}

}  // namespace quorlin
