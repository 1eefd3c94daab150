#pragma once

#include <cstdint>

namespace quorlin {

// The rule by which the panels lay a picture with alpha over a colour, and
// so the rule every flattening of such a picture follows (a scene with
// transparency shows in a composite as it does in the window).
//
// Alpha is scaled by the single-precision value of 1/255, widened to double,
// and the blend itself runs in double. Pictures composited this way must
// keep their exact values, so the constant is not "improved" to the double
// 1/255. Because 255 times this constant lies a little above 1, blending a
// fully opaque pixel would lose a level: callers copy such pixels instead.
inline constexpr double kAlphaUnit = static_cast<double>(1.0f / 255.0f);
static_assert(kAlphaUnit == 0.003921568859368563);

// One channel of a pixel with `alpha` laid over a pixel of value `under`:
// s * a + under * (1 - a), cut toward zero and kept within 0..255. Alpha
// 255 never comes here: those pixels are copied.
inline std::uint8_t AlphaOver(std::uint8_t s, std::uint8_t alpha, std::uint8_t under) {
  const double a = alpha * kAlphaUnit;
  const double value = s * a + under * (1.0 - a);
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<std::uint8_t>(value);
}

}  // namespace quorlin
