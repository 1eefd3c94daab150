#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "core/image/image.h"
#include "core/image/picture_part.h"
#include "core/key/key_result.h"

namespace quorlin::testing {

// A keyed cut-out as the keyers give one: blue, green, red, alpha, the
// product's colour (b 40, g 90, r 160) wherever `alpha` says.
inline CompositeResult CutOut(std::int32_t width, std::int32_t height,
                              const std::function<int(int x, int y)>& alpha) {
  CompositeResult keyed;
  keyed.picture = *NewImage(width, height, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = keyed.picture.Row(y) + 4 * x;
      p[0] = 40, p[1] = 90, p[2] = 160, p[3] = static_cast<std::uint8_t>(alpha(x, y));
    }
  return keyed;
}

inline bool Inside(const PicturePart& part, int x, int y) {
  return x >= part.left && x < part.right() && y >= part.top && y < part.bottom();
}

// The product the keyer kept, and what it let through by mistake: faint
// haze (opacity 12) over the whole screen, a patch of thicker haze (50),
// specks of noise of one to three pixels and a dust mote of 6 x 6, all
// opaque. Their places are given relative to the picture's size, so one
// fixture serves every size.
inline int ProductWithResidue(const PicturePart& product, int width, int height, int x, int y) {
  if (Inside(product, x, y)) return 255;
  const int u = x * 100 / width, v = y * 100 / height;
  if ((u == 3 && v == 5) || (u == 95 && v == 90 && x % 2 == 0) || (u == 50 && v == 2 && y % 3 == 0 && x % 3 == 0))
    return 255;
  if (x >= width * 9 / 10 && x < width * 9 / 10 + 6 && y >= height / 10 && y < height / 10 + 6) return 255;
  if (u >= 5 && u < 15 && v >= 80 && v < 95) return 50;
  return 12;
}

// The smallest rectangle holding every pixel of a blue, green, red picture
// that is not exactly white.
inline PicturePart OffWhiteBounds(const Image& picture) {
  int left = picture.width, top = picture.height, right = 0, bottom = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.Row(y) + static_cast<std::size_t>(x) * picture.channels;
      if ((p[0] & p[1] & p[2]) == 255) continue;
      left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y), bottom = std::max(bottom, y + 1);
    }
  return right > left ? PicturePart{left, top, right - left, bottom - top} : PicturePart{};
}

}  // namespace quorlin::testing

#include <vector>

#include "core/encode/picture_encoder.h"

namespace quorlin::testing {

// A product photographed in front of a green screen, as a camera gives it:
// the screen lit unevenly (a fifth darker at the corners) with sensor noise,
// a reddish-brown product (an ellipse filling `product`, its outline
// anti-aliased, a pale highlight on it), dust on the screen (dark specks of
// 3 x 3 and 2 x 2), saved as JPEG at quality 92 with halved colour.
inline std::vector<std::uint8_t> GreenScreenPhoto(int width, int height, const PicturePart& product) {
  Image photo = *NewImage(width, height, 3);
  std::uint32_t noise = 12345;
  const auto next = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<int>(noise >> 28) - 8;  // -8 .. 7
  };
  const double cx = product.left + product.width / 2.0, cy = product.top + product.height / 2.0;
  const double rx = product.width / 2.0, ry = product.height / 2.0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The share of the pixel the ellipse covers, from 4 x 4 samples.
      int covered = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double u = (x + (sx + 0.5) / 4 - cx) / rx, v = (y + (sy + 0.5) / 4 - cy) / ry;
          covered += u * u + v * v < 1;
        }
      const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
      const double light = 1 - 0.4 * (dx * dx + dy * dy) * 2;
      double b = 60 * light, g = 190 * light, r = 70 * light;
      const bool dust = (x % 97 < 3 && y % 83 < 3 && (x / 97 + y / 83) % 3 == 0) || (x % 61 < 2 && y % 71 < 2 && (x / 61) % 4 == 1);
      if (dust) b = g = r = 80;
      const double a = covered / 16.0;
      const double u = (x - cx) / rx + 0.3, v = (y - cy) / ry + 0.3;
      const bool highlight = u * u + v * v < 0.05;
      const double pb = highlight ? 220 : 40 + 15 * std::sin(x / 7.0);
      const double pg = highlight ? 225 : 60;
      const double pr = highlight ? 235 : 150 + 20 * std::cos(y / 9.0);
      std::uint8_t* p = photo.Row(y) + 3 * x;
      const auto put = [&](int c, double screen, double own) {
        p[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(a * own + (1 - a) * screen) + next(), 0, 255));
      };
      put(0, b, pb), put(1, g, pg), put(2, r, pr);
    }
  const auto file = EncodePicture(photo, PictureFormat::kJpeg, 92);
  return {file->begin(), file->end()};
}

}  // namespace quorlin::testing
