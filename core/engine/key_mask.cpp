#include "core/engine/key_mask.h"

#include <cmath>

#include "core/engine/key_settings.h"

namespace quorlin {
namespace {

// Pad bytes after each row of `width` pixels, computed on reals with a small
// margin; for width >= 0 this is (4 - 3 * width mod 4) mod 4.
std::int32_t RowPadding(std::int32_t width) {
  const double r = std::fmod(width * 3.0, 4.0);
  if (std::fabs(r) <= 1e-7) return 0;
  return TruncateToInteger(4.0 - r);
}

// value lies strictly between key - tolerance and key + tolerance. Each test
// is taken in double with a 1e-7 margin, which on integers makes it strict.
bool WithinTolerance(int value, std::int32_t key, std::int32_t tolerance) {
  const double low = static_cast<double>(key) - static_cast<double>(tolerance);
  if (!(value - low > 1e-7)) return false;
  const double high = static_cast<double>(key) + static_cast<double>(tolerance);
  return value - high < -1e-7;
}

}  // namespace

ByteArray BuildKeyMask(const ByteArray& overlay, std::string_view tolerance_text_gbk,
                       ColourValue key_colour, std::int32_t width, std::int32_t height) {
  ByteArray mask = overlay;
  const KeySettings key = ReadKeySettings(key_colour, tolerance_text_gbk);
  const std::int32_t padding = RowPadding(width);

  // 64-bit positions: a hostile grid fails on its first read past the end
  // instead of wrapping around.
  std::int64_t blue_at = 55;
  for (std::int32_t row = 0; row < height; ++row) {
    for (std::int32_t column = 0; column < width; ++column) {
      const int red = overlay.At(blue_at + 2);
      const int green = overlay.At(blue_at + 1);
      const int blue = overlay.At(blue_at);
      const bool backdrop = WithinTolerance(red, key.red, key.tolerance) &&
                            WithinTolerance(green, key.green, key.tolerance) &&
                            WithinTolerance(blue, key.blue, key.tolerance);
      const std::uint8_t value = backdrop ? 0 : 255;
      mask.Set(blue_at + 2, value);
      mask.Set(blue_at + 1, value);
      mask.Set(blue_at, value);
      blue_at += 3;
    }
    blue_at += padding;
  }
  return mask;
}

}  // namespace quorlin
