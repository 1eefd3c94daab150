/*
 * Counts the visible border pixels into 32,768 coarse colour bins and picks the fullest one. It
 * returns that bin's rounded mean colour, packed with red in the low byte, green next and blue in
 * bits 16 to 23.
 */
#include "core/key/auto_key.h"

#include <cstdint>
#include <vector>

#include "core/key/border_ring.h"

namespace quorlin {

std::optional<ColourValue> FindAutoKey(const Image& bgr, const Image* alpha) {
  struct Bin {
    std::uint64_t count = 0;
    std::uint64_t blue = 0, green = 0, red = 0;
  };
  std::vector<Bin> bins(32 * 32 * 32);
  ForEachBorderPixel(bgr, alpha, [&](std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = bgr.Row(y) + 3 * static_cast<std::size_t>(x);
    // The bin index takes five bits of each channel, blue highest. For example, blue 200, green
    // 100, red 50 gives (25 << 10) | (12 << 5) | 6 = 25990.
    Bin& bin = bins[(static_cast<std::size_t>(p[0] >> 3) << 10) | (static_cast<std::size_t>(p[1] >> 3) << 5) |
                    static_cast<std::size_t>(p[2] >> 3)];
    ++bin.count;
    bin.blue += p[0];
    bin.green += p[1];
    bin.red += p[2];
  });

  const Bin* best = nullptr;
  for (const Bin& bin : bins) {
    // The strict comparison keeps the earlier bin on a tie.
    if (bin.count > 0 && (best == nullptr || bin.count > best->count)) best = &bin;
  }
  if (best == nullptr) return std::nullopt;
  // The mean rounds halves up. For example, a sum of 5 over 2 pixels gives 12 / 4 = 3.
  const auto mean = [&](std::uint64_t sum) { return static_cast<ColourValue>((2 * sum + best->count) / (2 * best->count)); };
  return mean(best->red) | (mean(best->green) << 8) | (mean(best->blue) << 16);
}

}  // namespace quorlin
