#pragma once

#include <array>
#include <cstdint>

#include "core/picture/pixel_bytes.h"

namespace quorlin {

// How a decoded picture's pixels are stored. The panels draw each form its
// own way: opaque and indexed pixels are copied, monochrome pixels take
// white and the panel's background colour, alpha pictures are composited
// over a colour, icons are drawn through their transparency.
enum class PixelForm {
  kOpaque24,     // BMP, JPEG: blue, green, red
  kIndexed8,     // GIF, 8-bit PCX: one palette index
  kMonochrome1,  // 1-bit PCX: one byte, 0 or 1
  kAlpha32,      // PNG: blue, green, red, alpha
  kIcon,         // ICO, CUR: blue, green, red, alpha (0 where the AND mask is set)
};

constexpr int BytesPerPixel(PixelForm form) {
  switch (form) {
    case PixelForm::kOpaque24: return 3;
    case PixelForm::kIndexed8: return 1;
    case PixelForm::kMonochrome1: return 1;
    case PixelForm::kAlpha32: return 4;
    case PixelForm::kIcon: return 4;
  }
  return 0;
}

// Largest picture the decoder accepts: a small file must not make the
// program allocate without bound.
inline constexpr std::int32_t kMaxPictureSide = 65535;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 28;

// The part of a picture that its caller will show: the top-left `width` x
// `height` pixels. A caller that draws a picture at a corner at its own size,
// clipped to an area, sees no more than this, so a decoder given the area
// may stop as soon as that part is complete. The pixels it keeps are exactly
// those a whole decode gives there; the picture's width and height become
// the smaller of its own and the area's.
struct VisibleArea {
  std::int32_t width = kMaxPictureSide;
  std::int32_t height = kMaxPictureSide;
};

// An area that no picture exceeds: the whole picture.
inline constexpr VisibleArea kWholePicture{};

struct PictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The size of a picture shrunk by one factor to fit inside `bound`, never
// enlarged, each side at least one pixel. Integers keep it the same on every
// system.
PictureSize FitInside(PictureSize picture, PictureSize bound);

// How finely a file kept the colour beside the brightness, along one axis.
// JPEG mostly keeps one colour for every two pixels (4:2:0 halves it across
// and down, 4:2:2 across only), and its decoder spreads each back over the
// pixels smoothly. Formats that store plain pixels cannot say: their pixels
// may come from such a file, or from video, whose colour is halved too.
enum class ColourSampling : std::uint8_t {
  kUnknown,
  kFull,    // a colour for every pixel
  kHalved,  // JPEG's: one colour for each pair of pixels from an even
            // position on, spread back by libjpeg's smooth upsampling
};

struct ColourResolution {
  ColourSampling across = ColourSampling::kUnknown;
  ColourSampling down = ColourSampling::kUnknown;
  friend bool operator==(const ColourResolution&, const ColourResolution&) = default;
};

// A decoded picture. Rows are stored top row first without padding, each
// pixel BytesPerPixel(form) bytes wide.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  PixelForm form = PixelForm::kOpaque24;
  PixelBytes pixels;
  // kIndexed8 only: 256 entries of blue, green, red. Entries the file does
  // not define are black.
  std::array<std::uint8_t, 256 * 3> palette{};
  // The file's data ended before every pixel kept had arrived (a JPEG or
  // GIF cut short). The missing part shows what the format's decoder fills
  // in, which is all a panel needs; a full-size result refuses such a
  // picture instead of passing the filler off as the photo.
  bool truncated = false;
  ColourResolution colour_resolution;
};

}  // namespace quorlin
