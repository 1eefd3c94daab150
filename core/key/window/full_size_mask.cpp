/*
 * Maps each pixel's largest per-channel distance from the key colour through the rule's opacity
 * table, scales it by the file's alpha when there is one, and fills a one-channel mask image row
 * by row.
 */
#include "core/key/window/full_size_mask.h"

#include <algorithm>
#include <cstdlib>

namespace quorlin {

void KeyOpacityRow(const std::uint8_t* bgr, const std::uint8_t* alpha, std::size_t pixels, const KeyRule& rule,
                   std::uint8_t* opacity) {
  for (std::size_t x = 0; x < pixels; ++x, bgr += 3) {
    // The index ranges over 0..255: pixel (10, 200, 30) against key (0, 255, 0) gives max(10, 55,
    // 30) = 55.
    const int distance = std::max({std::abs(bgr[0] - rule.blue), std::abs(bgr[1] - rule.green),
                                   std::abs(bgr[2] - rule.red)});
    opacity[x] = rule.opacity[static_cast<std::size_t>(distance)];
  }
  if (alpha == nullptr) return;
  for (std::size_t x = 0; x < pixels; ++x) {
    // The rounded product: opacity 255 and alpha 128 give (32640 + 127) / 255 = 128.
    opacity[x] = static_cast<std::uint8_t>((opacity[x] * alpha[x] + 127) / 255);
  }
}

std::optional<Image> BuildFullSizeMask(const Image& bgr, const Image* alpha, const KeyRule& rule) {
  std::optional<Image> mask = NewImage(bgr.width, bgr.height, 1);
  if (!mask) return std::nullopt;
  for (std::int32_t y = 0; y < bgr.height; ++y) {
    KeyOpacityRow(bgr.Row(y), alpha ? alpha->Row(y) : nullptr, static_cast<std::size_t>(bgr.width), rule,
                  mask->Row(y));
  }
  return mask;
}

}  // namespace quorlin
