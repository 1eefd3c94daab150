/*
 * Computes where the preview draws the full-size picture, as a scale and the window position of
 * its top-left corner, and maps between window pixels and picture pixels. Each function that makes
 * a new view (fit, zoom around a point, 100 % and pan) ends in HeldInWindow, so every view it
 * returns is centred or covers the window along each side. VisiblePixels turns a view into the
 * picture rectangle in sight. KeyedPart widens that rectangle for keying, and Holds tells whether
 * a keyed part still covers what is visible. OpeningSize only caps a window size at nine tenths of
 * the screen's work area.
 */
#include "core/preview/preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace quorlin {
namespace {

// Compares scales with room for the rounding of a fitted scale, so a view at
// a step counts as on it.
constexpr double kSameScale = 1e-9;

// The smaller of the two side ratios, never above 1; any side of zero or less gives 1. A 4000×3000
// picture in a 1000×900 window gives across 0.25 and down 0.3, so 0.25.
double Fitted(PixelSize picture, PixelSize window) {
  if (picture.width <= 0 || picture.height <= 0 || window.width <= 0 || window.height <= 0) return 1.0;
  const double across = static_cast<double>(window.width) / picture.width;
  const double down = static_cast<double>(window.height) / picture.height;
  return std::min({across, down, 1.0});
}

// One side's position: centred when the picture is narrower than the
// window, otherwise between the picture's far edge at the window's far edge
// and its near edge at the window's near edge.
double HeldSide(double position, double picture_side, std::int32_t window_side) {
  // Centred: a 500-pixel side in a 1000-pixel window sits at 250.
  if (picture_side <= window_side) return (window_side - picture_side) / 2;
  // A 2000-pixel side in a 1000-pixel window may sit from -1000 to 0, so 100 becomes 0 and -1500
  // becomes -1000.
  return std::clamp(position, window_side - picture_side, 0.0);
}

std::optional<std::int32_t> SourceIndex(double scale, double origin, std::int32_t screen, std::int32_t size) {
  // The +0.5 takes the window pixel's centre: at scale 2 with origin 10, window pixel 15 gives
  // (15.5 - 10) / 2 = 2.75, which floors to column 2.
  const double at = std::floor((screen + 0.5 - origin) / scale);
  // Written as !(at >= 0) so that a NaN from a zero scale is also refused.
  if (!(at >= 0) || at >= size) return std::nullopt;
  return static_cast<std::int32_t>(at);
}

}  // namespace

PreviewView FitView(PixelSize picture, PixelSize window) {
  PreviewView view;
  view.scale = Fitted(picture, window);
  return HeldInWindow(view, picture, window);
}

double SteppedScale(double scale, int steps) {
  double result = scale;
  for (; steps > 0; --steps) {
    // Adding kSameScale skips a step the scale already sits on, so 1.0 goes up to 1.5 and a fitted
    // 0.3 goes up to 1/3. Above the last step it stays at 16.
    const auto above = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), result + kSameScale);
    result = above == kZoomSteps.end() ? kZoomSteps.back() : *above;
  }
  for (; steps < 0; ++steps) {
    // The first step not below the scale, less the margin, is found, and the step before it is
    // taken: 1.0 goes down to 2/3 and 0.3 goes down to 0.25. It never goes below 1/32.
    const auto below = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), result - kSameScale);
    result = below == kZoomSteps.begin() ? kZoomSteps.front() : *(below - 1);
  }
  return result;
}

PreviewView ZoomAround(const PreviewView& view, double scale, double x, double y, PixelSize picture,
                       PixelSize window) {
  // The picture point under (x, y) at the old scale, which the new view puts back under (x, y).
  const double picture_x = (x - view.left) / view.scale;
  const double picture_y = (y - view.top) / view.scale;
  PreviewView zoomed;
  zoomed.scale = scale;
  // From scale 1 with left 0 and x 100, picture_x is 100, so at scale 2 left becomes 100 - 200 =
  // -100 before the pan limits apply.
  zoomed.left = x - picture_x * scale;
  zoomed.top = y - picture_y * scale;
  return HeldInWindow(zoomed, picture, window);
}

PreviewView ActualSizeView(const PreviewView& view, PixelSize picture, PixelSize window) {
  return ZoomAround(view, 1.0, window.width / 2.0, window.height / 2.0, picture, window);
}

PreviewView Panned(const PreviewView& view, double dx, double dy, PixelSize picture, PixelSize window) {
  PreviewView moved = view;
  moved.left += dx;
  moved.top += dy;
  return HeldInWindow(moved, picture, window);
}

PreviewView HeldInWindow(const PreviewView& view, PixelSize picture, PixelSize window) {
  PreviewView held = view;
  // Only the position is held; the scale is kept as given.
  held.left = HeldSide(view.left, picture.width * view.scale, window.width);
  held.top = HeldSide(view.top, picture.height * view.scale, window.height);
  return held;
}

std::optional<std::int32_t> SourceColumn(const PreviewView& view, std::int32_t x, std::int32_t width) {
  return SourceIndex(view.scale, view.left, x, width);
}

std::optional<std::int32_t> SourceRow(const PreviewView& view, std::int32_t y, std::int32_t height) {
  return SourceIndex(view.scale, view.top, y, height);
}

PicturePart VisiblePixels(const PreviewView& view, PixelSize picture, PixelSize window) {
  const auto first = [&](double origin, std::int32_t size) {
    // The first picture pixel at window edge 0: origin -250 at scale 2 gives 125, clamped into [0,
    // size].
    return static_cast<std::int32_t>(std::clamp(std::floor(-origin / view.scale), 0.0, static_cast<double>(size)));
  };
  const auto end = [&](double origin, std::int32_t window_side, std::int32_t size) {
    // The exclusive end, rounded up so a pixel cut by the far edge counts: a 1000-pixel window at
    // origin -250 and scale 2 ends at 625.
    return static_cast<std::int32_t>(
        std::clamp(std::ceil((window_side - origin) / view.scale), 0.0, static_cast<double>(size)));
  };
  const std::int32_t left = first(view.left, picture.width), top = first(view.top, picture.height);
  return {left, top, std::max(end(view.left, window.width, picture.width) - left, 0),
          std::max(end(view.top, window.height, picture.height) - top, 0)};
}

PicturePart KeyedPart(const PicturePart& visible, PixelSize picture) {
  if (visible.empty()) return {};
  // A visible 800×600 at (100, 50) in a 4000×3000 picture gets margins 100 and 75, giving left 0,
  // top 0 (from -25), right 1000 and bottom 725. The 64-bit sums keep right() plus a margin from
  // overflowing.
  const std::int32_t margin_x = visible.width / 8, margin_y = visible.height / 8;
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{visible.left} - margin_x, 0);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{visible.top} - margin_y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{visible.right()} + margin_x, picture.width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{visible.bottom()} + margin_y, picture.height);
  if (right <= left || bottom <= top) return {};
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
          static_cast<std::int32_t>(bottom - top)};
}

bool Holds(const PicturePart& outer, const PicturePart& inner) {
  // An empty rectangle on either side gives false, so an empty requested part never holds the
  // visible one.
  return !outer.empty() && !inner.empty() && inner.left >= outer.left && inner.top >= outer.top &&
         inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

PixelSize OpeningSize(PixelSize wanted, PixelSize room) {
  const auto cut = [](std::int32_t side, std::int32_t room_side) {
    // Rounded down in 64 bits: a 1920-pixel side of room allows at most 1728, and a smaller wanted
    // side is kept.
    return static_cast<std::int32_t>(std::min<std::int64_t>(side, std::int64_t{room_side} * 9 / 10));
  };
  return {cut(wanted.width, room.width), cut(wanted.height, room.height)};
}

}  // namespace quorlin
