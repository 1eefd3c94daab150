#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/image/picture_part.h"

namespace quorlin {

// Where the preview window draws the full-size picture: `scale` window
// pixels per picture pixel, and the window position of the picture's
// top-left corner. Both front-ends keep one and change it only through the
// functions here, so zoom, pan and the pixel under the pointer agree.
struct PreviewView {
  double scale = 1.0;
  double left = 0.0;
  double top = 0.0;
};

struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};


// The zoom factors the wheel steps through, smallest first. Fixed steps keep
// a zoom in and a zoom out landing on the same factor, and include 1 so the
// wheel can reach the picture's own pixels exactly.
inline constexpr std::array<double, 19> kZoomSteps = {
    1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3,
    1.0,      3.0 / 2,  2.0,      3.0,      4.0,     6.0,     8.0,     12.0,    16.0};

// The whole picture inside the window, as large as fits (at most 100 %, so a
// small picture shows its own pixels), centred.
PreviewView FitView(PixelSize picture, PixelSize window);

// The next factor of kZoomSteps above (`steps` > 0) or below (`steps` < 0)
// `scale`, `steps` steps away; the fitted scale lies between two steps, so
// one step from it goes to the nearest step in that direction. Held within
// the table.
double SteppedScale(double scale, int steps);

// `view` at `scale`, the picture point under the window point (x, y) kept
// where it is, then held within the pan limits.
PreviewView ZoomAround(const PreviewView& view, double scale, double x, double y, PixelSize picture,
                       PixelSize window);

// 100 %, around the window's centre.
PreviewView ActualSizeView(const PreviewView& view, PixelSize picture, PixelSize window);

// `view` moved by (dx, dy) window pixels, held within the pan limits.
PreviewView Panned(const PreviewView& view, double dx, double dy, PixelSize picture, PixelSize window);

// The pan limits: along a side where the picture is smaller than the window
// it is centred; along a side where it is larger it covers the window, so a
// drag can never leave an empty band beside the picture.
PreviewView HeldInWindow(const PreviewView& view, PixelSize picture, PixelSize window);

// The picture pixel whose area holds the centre of window pixel (x, y), or
// none outside the picture. From 100 % upward this is what the window
// shows there: each picture pixel a sharp block.
std::optional<std::int32_t> SourceColumn(const PreviewView& view, std::int32_t x, std::int32_t width);
std::optional<std::int32_t> SourceRow(const PreviewView& view, std::int32_t y, std::int32_t height);

// The picture pixels that the window shows any part of.
PicturePart VisiblePixels(const PreviewView& view, PixelSize picture, PixelSize window);

// From 100 % up the window shows the picture's own pixels, and only the part
// it shows is keyed at full size: the visible pixels and an eighth of their
// width and height more on every side, cut to the picture, so a short pan
// shows keyed pixels at once and only a longer one keys another part (the
// window shows the reduced picture around them meanwhile).
PicturePart KeyedPart(const PicturePart& visible, PixelSize picture);

// Whether every pixel of `inner` lies in `outer`.
bool Holds(const PicturePart& outer, const PicturePart& inner);

// What a preview window's canvas shows: the full-size picture's size (zero
// before the first picture), the view and the picture pixels in sight.
struct CanvasState {
  PixelSize full;
  PreviewView view;
  PicturePart visible;
};

// The window's size when it first opens in a session, in pixels at 96 dpi.
inline constexpr PixelSize kPreviewFirstSize{1100, 720};

// The size the window opens at: `wanted` (the first size at the screen's
// density, or the size the user last left it at), cut to nine tenths of
// `room`, the screen's work area, so no control starts off the screen.
PixelSize OpeningSize(PixelSize wanted, PixelSize room);

}  // namespace quorlin
