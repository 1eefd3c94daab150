#pragma once

#include <cstdint>

#include "core/image/image.h"

namespace quorlin {

// Calls `visit(x, y)` for each pixel of the picture's border ring that shows
// the backdrop, which both keyers read the key from: the outermost ring (the
// top and bottom rows, then the left and right columns between them, each
// pixel once), leaving out pixels the file makes more than half transparent
// (alpha below 128), which show no backdrop. `alpha` is the opacity plane
// of `bgr`, or null for a picture without one.
template <typename Visit>
void ForEachBorderPixel(const Image& bgr, const Image* alpha, Visit visit) {
  const auto seen = [&](std::int32_t x, std::int32_t y) {
    if (alpha != nullptr && alpha->Row(y)[x] < 128) return;
    visit(x, y);
  };
  const std::int32_t w = bgr.width;
  const std::int32_t h = bgr.height;
  for (std::int32_t x = 0; x < w; ++x) {
    seen(x, 0);
    if (h > 1) seen(x, h - 1);
  }
  for (std::int32_t y = 1; y + 1 < h; ++y) {
    seen(0, y);
    if (w > 1) seen(w - 1, y);
  }
}

}  // namespace quorlin
