#include "core/panel/draw_panel.h"

#include <algorithm>
#include <cstddef>

#include "core/engine/panel_snapshot.h"
#include "core/picture/alpha_over.h"
#include "core/picture/decoder.h"

namespace quorlin {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};

Rgb ColourOf(ColourValue colour) {
  return {static_cast<std::uint8_t>(colour & 0xFF), static_cast<std::uint8_t>((colour >> 8) & 0xFF),
          static_cast<std::uint8_t>((colour >> 16) & 0xFF)};
}

// Decoders promise consistent pictures, but pictures can also be built by
// hand; a picture whose pixel array does not match its size is never read.
bool IsDrawable(const Picture& picture) {
  if (picture.width < 1 || picture.height < 1) return false;
  if (picture.width > kMaxPictureSide || picture.height > kMaxPictureSide) return false;
  const std::size_t bytes_per_pixel = static_cast<std::size_t>(BytesPerPixel(picture.form));
  if (bytes_per_pixel == 0) return false;
  // Both sides are at most 65535 here, so the product cannot overflow.
  return picture.pixels.size() ==
         static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * bytes_per_pixel;
}

// Reads `count` pixels of row `y`, starting at column `x`, as red, green,
// blue, alpha. Every form but the alpha and icon forms reads alpha 255. The
// 1-bit form has no colours of its own: its 0 bits are white and its 1 bits
// take `one_bits`, the panel's background colour. The caller keeps the
// span inside the picture.
void ReadRow(const Picture& picture, int y, int x, int count, Rgb one_bits, std::uint8_t* out) {
  const std::size_t bytes_per_pixel = static_cast<std::size_t>(BytesPerPixel(picture.form));
  const std::uint8_t* in =
      picture.pixels.data() +
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) *
          bytes_per_pixel;
  switch (picture.form) {
    case PixelForm::kOpaque24:
      for (int i = 0; i < count; ++i, in += 3, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
      }
      break;
    case PixelForm::kIndexed8:
      for (int i = 0; i < count; ++i, ++in, out += 4) {
        const std::uint8_t* entry = picture.palette.data() + 3 * static_cast<std::size_t>(*in);
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
        out[3] = 255;
      }
      break;
    case PixelForm::kMonochrome1:
      for (int i = 0; i < count; ++i, ++in, out += 4) {
        const Rgb colour = *in ? one_bits : kWhite;
        out[0] = colour.r;
        out[1] = colour.g;
        out[2] = colour.b;
        out[3] = 255;
      }
      break;
    case PixelForm::kAlpha32:
    case PixelForm::kIcon:
      for (int i = 0; i < count; ++i, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
      }
      break;
  }
}

// Lays `count` red-green-blue-alpha pixels over the red-green-blue pixels at
// `dst`. Opaque pixels replace what is there; alpha 0 leaves it unchanged.
void BlendRowOver(const std::uint8_t* rgba, int count, std::uint8_t* dst) {
  for (int i = 0; i < count; ++i, rgba += 4, dst += 3) {
    const std::uint8_t alpha = rgba[3];
    if (alpha == 255) {
      dst[0] = rgba[0];
      dst[1] = rgba[1];
      dst[2] = rgba[2];
    } else {
      dst[0] = AlphaOver(rgba[0], alpha, dst[0]);
      dst[1] = AlphaOver(rgba[1], alpha, dst[1]);
      dst[2] = AlphaOver(rgba[2], alpha, dst[2]);
    }
  }
}

// The content buffer as the painting routines see it.
struct Canvas {
  std::uint8_t* rgb;
  int width;
  int height;

  std::uint8_t* At(int x, int y) const {
    return rgb + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

void Fill(const Canvas& canvas, Rgb colour) {
  std::uint8_t* p = canvas.rgb;
  const std::size_t pixels = static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height);
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
  }
}

// Draws a picture at its own size with its top-left corner at (x, y),
// clipped to the canvas. Alpha pixels blend with what the canvas holds,
// unless `over_white` asks for them to be laid over white as a plain copy
// would. Returns whether any pixel of the canvas was touched.
bool DrawClipped(const Canvas& canvas, const Picture& picture, int x, int y, bool over_white, Rgb one_bits) {
  // 64 bits: a far-off position plus the picture's size must not wrap.
  const std::int64_t left = std::max<std::int64_t>(0, x);
  const std::int64_t top = std::max<std::int64_t>(0, y);
  const std::int64_t right = std::min<std::int64_t>(canvas.width, std::int64_t{x} + picture.width);
  const std::int64_t bottom = std::min<std::int64_t>(canvas.height, std::int64_t{y} + picture.height);
  if (left >= right || top >= bottom) return false;

  const int count = static_cast<int>(right - left);
  const int source_x = static_cast<int>(left - x);
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(count));
  for (std::int64_t py = top; py < bottom; ++py) {
    ReadRow(picture, static_cast<int>(py - y), source_x, count, one_bits, row.data());
    std::uint8_t* dst = canvas.At(static_cast<int>(left), static_cast<int>(py));
    if (over_white) std::fill(dst, dst + 3 * static_cast<std::size_t>(count), std::uint8_t{255});
    BlendRowOver(row.data(), count, dst);
  }
  return true;
}

// Draws a picture shrunk to target.width x target.height at (target.x,
// target.y), which must lie inside the canvas and be no larger than the
// picture. The picture is first laid over `background` (alpha and icon
// pixels blend with it), then each target pixel is the rounded mean of the
// source pixels whose top-left corner falls on it: source column sx goes to
// target column sx * target.width / picture.width, rows alike. Each source
// pixel thus counts once and wholly, and every target pixel receives at
// least one, since the picture is never enlarged.
void DrawShrunk(const Canvas& canvas, const Picture& picture, PanelRect target, Rgb background) {
  const int w = picture.width;
  const int h = picture.height;
  const std::size_t tw = static_cast<std::size_t>(target.width);

  std::vector<std::uint32_t> target_column(static_cast<std::size_t>(w));
  std::vector<std::uint64_t> columns_in(tw, 0);
  for (int sx = 0; sx < w; ++sx) {
    const auto tx = static_cast<std::size_t>(std::int64_t{sx} * target.width / w);
    target_column[static_cast<std::size_t>(sx)] = static_cast<std::uint32_t>(tx);
    ++columns_in[tx];
  }

  std::vector<std::uint8_t> rgba(4 * static_cast<std::size_t>(w));
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(w));
  std::vector<std::uint64_t> sums(3 * tw, 0);
  int target_row = 0;
  std::uint64_t rows_in = 0;

  auto flush = [&] {
    std::uint8_t* dst = canvas.At(target.x, target.y + target_row);
    for (std::size_t tx = 0; tx < tw; ++tx) {
      const std::uint64_t n = columns_in[tx] * rows_in;
      for (std::size_t c = 0; c < 3; ++c) {
        dst[3 * tx + c] = static_cast<std::uint8_t>((sums[3 * tx + c] + n / 2) / n);
        sums[3 * tx + c] = 0;
      }
    }
  };

  for (int sy = 0; sy < h; ++sy) {
    const int ty = static_cast<int>(std::int64_t{sy} * target.height / h);
    if (ty != target_row) {
      flush();
      target_row = ty;
      rows_in = 0;
    }
    ReadRow(picture, sy, 0, w, background, rgba.data());
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      rgb[i] = background.r;
      rgb[i + 1] = background.g;
      rgb[i + 2] = background.b;
    }
    BlendRowOver(rgba.data(), w, rgb.data());
    for (int sx = 0; sx < w; ++sx) {
      const std::size_t to = 3 * static_cast<std::size_t>(target_column[static_cast<std::size_t>(sx)]);
      const std::size_t from = 3 * static_cast<std::size_t>(sx);
      sums[to] += rgb[from];
      sums[to + 1] += rgb[from + 1];
      sums[to + 2] += rgb[from + 2];
    }
    ++rows_in;
  }
  flush();
}

}  // namespace

PanelRect PlaceFittedPicture(int area_width, int area_height, int picture_width, int picture_height) {
  if (picture_width < 1 || picture_height < 1) return {};
  const int w = picture_width;
  const int h = picture_height;
  int x = 0;
  int y = 0;
  int d = area_width;
  int g = area_height;
  if (w <= d) {
    x = (d - w) / 2;
    d = w;
  }
  if (h <= g) {
    y = (g - h) / 2;
    g = h;
  }
  if (w > d || h > g) {
    const double t = std::min(static_cast<double>(d) / w, static_cast<double>(g) / h);
    // t <= d / w, so the products stay within the area and fit an int.
    const int scaled_w = static_cast<int>(w * t);
    const int scaled_h = static_cast<int>(h * t);
    return {x + (d - scaled_w) / 2, y + (g - scaled_h) / 2, scaled_w, scaled_h};
  }
  return {x, y, w, h};
}

DrawPanel::DrawPanel(int width, int height, ColourValue background_colour, BackgroundMode mode,
                     const ByteArray& background_picture)
    : width_(std::clamp(width, 1, kMaxPictureSide)),
      height_(std::clamp(height, 1, kMaxPictureSide)),
      background_colour_(background_colour),
      mode_(mode),
      background_picture_(background_picture),
      content_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
  PaintBackground();
}

void DrawPanel::ClearPanel() {
  PaintBackground();
  Changed();
}

void DrawPanel::DrawPicture(PictureHandle handle, int x, int y) {
  const Picture* picture = LookUpPicture(handle);
  if (picture == nullptr) return;
  DrawPicture(*picture, x, y);
}

void DrawPanel::DrawPicture(const Picture& picture, int x, int y) {
  if (!IsDrawable(picture)) return;
  // A drawn picture replaces what is under it: alpha pictures are laid over
  // white rather than over the panel, only icons show the panel through.
  const bool over_white = picture.form == PixelForm::kAlpha32;
  const Canvas canvas{content_.data(), width_, height_};
  if (DrawClipped(canvas, picture, x, y, over_white, ColourOf(background_colour_))) Changed();
}

std::optional<ColourValue> DrawPanel::PixelColour(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  return static_cast<ColourValue>(content_[at] | (content_[at + 1] << 8) | (content_[at + 2] << 16));
}

ByteArray DrawPanel::TakeSnapshot() const { return MakePanelSnapshot(width_, height_, content_); }

void DrawPanel::SetBackgroundPicture(const ByteArray& picture) {
  background_picture_ = picture;
  decoded_background_.reset();
  PaintBackground();
  Changed();
}

void DrawPanel::PaintBackground() {
  if (!background_picture_.empty() && !decoded_background_) {
    decoded_background_ = DecodePicture(background_picture_.bytes());
    // A background that cannot be decoded is dropped for good, so the panel
    // shows its colour and does not retry the bytes on every clear.
    if (!decoded_background_ || !IsDrawable(*decoded_background_)) {
      background_picture_ = ByteArray();
      decoded_background_.reset();
    }
  }

  const Canvas canvas{content_.data(), width_, height_};
  const Rgb colour = ColourOf(background_colour_);
  // Whatever the layout leaves uncovered shows the colour, and alpha and
  // icon pixels blend with it, so the colour goes down first.
  Fill(canvas, colour);
  if (!decoded_background_) return;

  const Picture& picture = *decoded_background_;
  switch (mode_) {
    case BackgroundMode::kTopLeft:
      DrawClipped(canvas, picture, 0, 0, false, colour);
      break;
    case BackgroundMode::kTile:
      for (int y = 0; y < height_; y += picture.height)
        for (int x = 0; x < width_; x += picture.width) DrawClipped(canvas, picture, x, y, false, colour);
      break;
    case BackgroundMode::kFit: {
      const PanelRect place = PlaceFittedPicture(width_, height_, picture.width, picture.height);
      if (place.width == picture.width && place.height == picture.height)
        DrawClipped(canvas, picture, place.x, place.y, false, colour);
      else if (place.width > 0 && place.height > 0)
        DrawShrunk(canvas, picture, place, colour);
      break;
    }
  }
}

void DrawPanel::Changed() const {
  if (on_change_) on_change_();
}

}  // namespace quorlin
