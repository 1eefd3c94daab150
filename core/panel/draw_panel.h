#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/engine/byte_array.h"
#include "core/engine/conversions.h"
#include "core/picture/picture.h"
#include "core/picture/picture_list.h"

namespace quorlin {

// How a panel lays its background picture out over the content area.
enum class BackgroundMode { kTopLeft, kTile, kFit };

// A rectangle in panel coordinates: origin at the top-left corner, y down.
struct PanelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// Where Fit puts a picture of picture_width x picture_height on an area of
// area_width x area_height: centred at its own size when it fits, otherwise
// shrunk by one factor for both sides until it does. Never enlarged. The
// halvings drop their remainder, so an odd margin leaves the extra pixel on
// the right or at the bottom. The size can come out 0 on a side for a very
// long, thin picture; such a picture draws nothing.
PanelRect PlaceFittedPicture(int area_width, int area_height, int picture_width, int picture_height);

// A picture panel's content, without any window: the background settings,
// the background picture (its file bytes and its decoded form) and the
// W x H content buffer that the panel shows and that snapshots copy.
//
// The buffer holds red, green, blue bytes, rows top first, no padding.
class DrawPanel {
 public:
  // Builds the content buffer at once: a panel has its size from the start.
  // Sizes below 1 are taken as 1 and sizes above kMaxPictureSide as that
  // limit, so the buffer is never empty and its size is always computable.
  DrawPanel(int width, int height, ColourValue background_colour, BackgroundMode mode,
            const ByteArray& background_picture);

  // Paints the background over the whole content area. The background
  // picture stays: clearing brings it back.
  void ClearPanel();

  // Draws the picture under `handle` with its top-left corner at (x, y), at
  // its own size, clipped to the panel. 0 or an unknown handle draws nothing.
  void DrawPicture(PictureHandle handle, int x, int y);
  // The same for a picture at hand.
  void DrawPicture(const Picture& picture, int x, int y);

  // The whole content buffer as a panel snapshot (a 24-bit BMP file image);
  // an empty array when it cannot be made.
  ByteArray TakeSnapshot() const;

  // Keeps a copy of the bytes as the background picture (empty removes it)
  // and builds the content buffer anew, so earlier drawings vanish.
  void SetBackgroundPicture(const ByteArray& picture);

  int Width() const { return width_; }
  int Height() const { return height_; }

  ColourValue background_colour() const { return background_colour_; }
  BackgroundMode background_mode() const { return mode_; }
  // Empty once a background picture failed to decode.
  const ByteArray& background_picture() const { return background_picture_; }

  // Red, green, blue, rows top first: what the panel shows.
  std::span<const std::uint8_t> content() const { return content_; }

  // The colour value (red in bits 0-7, green 8-15, blue 16-23) of the pixel
  // at (x, y) as the panel shows it; none outside the content area, where
  // there is no pixel to take a colour from.
  std::optional<ColourValue> PixelColour(int x, int y) const;

  // Called after every operation that changes the content buffer, so that
  // whoever shows the panel can schedule a repaint.
  void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  void PaintBackground();
  void Changed() const;

  int width_;
  int height_;
  ColourValue background_colour_;
  BackgroundMode mode_;
  ByteArray background_picture_;
  // Decoded once per change of background_picture_, never on a repaint.
  std::optional<Picture> decoded_background_;
  std::vector<std::uint8_t> content_;
  std::function<void()> on_change_;
};

}  // namespace quorlin
