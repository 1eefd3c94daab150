#include "core/key/auto_key.h"

#include <cstdint>
#include <vector>

namespace quorlin {

std::optional<ColourValue> FindAutoKey(const Image& bgr, const Image* alpha) {
  struct Bin {
    std::uint64_t count = 0;
    std::uint64_t blue = 0, green = 0, red = 0;
  };
  std::vector<Bin> bins(32 * 32 * 32);
  const auto count = [&](std::int32_t x, std::int32_t y) {
    if (alpha != nullptr && alpha->Row(y)[x] < 128) return;
    const std::uint8_t* p = bgr.Row(y) + 3 * static_cast<std::size_t>(x);
    Bin& bin = bins[(static_cast<std::size_t>(p[0] >> 3) << 10) | (static_cast<std::size_t>(p[1] >> 3) << 5) |
                    static_cast<std::size_t>(p[2] >> 3)];
    ++bin.count;
    bin.blue += p[0];
    bin.green += p[1];
    bin.red += p[2];
  };
  const std::int32_t w = bgr.width;
  const std::int32_t h = bgr.height;
  for (std::int32_t x = 0; x < w; ++x) {
    count(x, 0);
    if (h > 1) count(x, h - 1);
  }
  for (std::int32_t y = 1; y + 1 < h; ++y) {
    count(0, y);
    if (w > 1) count(w - 1, y);
  }

  const Bin* best = nullptr;
  for (const Bin& bin : bins) {
    if (bin.count > 0 && (best == nullptr || bin.count > best->count)) best = &bin;
  }
  if (best == nullptr) return std::nullopt;
  const auto mean = [&](std::uint64_t sum) { return static_cast<ColourValue>((2 * sum + best->count) / (2 * best->count)); };
  return mean(best->red) | (mean(best->green) << 8) | (mean(best->blue) << 16);
}

}  // namespace quorlin
