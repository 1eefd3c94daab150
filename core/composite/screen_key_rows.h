#pragma once

#include <cstddef>
#include <cstdint>

namespace quorlin {

// The screen keyer's per-pixel work on one row, written for the compiler's
// vectoriser: integers only, no division, no branch that depends on a
// pixel. The slowly changing quantities (the clean screen's colour, the
// gain of the colour difference, the despill weight) arrive interpolated,
// one value a pixel.
//
// For a pixel I (blue, green, red) and the clean screen B behind it:
//   excess  e = I[d] - max of the two other channels (d the screen's
//           dominant channel);
//   opacity a = clamp(offset - e * gain / 256, 0, 4096) in 1/4096, which
//           is 1 - e / e_B rescaled between the clips; then in 1/255,
//           times the file's own opacity;
//   a·F     = clamp(I - (1 - a) B, 0, a) per channel: the screen's share
//           taken out of the pixel (unmixing), limited to what a subject
//           colour at this opacity can show, so clean screen gives exactly
//           0;
//   despill: the dominant channel of a·F is pulled towards the larger of
//           the other two by `spill` / 256 of its excess over them.
// The composite is then a·F + (1 - a)·S over the scene S, and the cut-out
// F = (a·F) / a through a table of reciprocals.
struct ScreenRow {
  const std::uint8_t* bgr = nullptr;
  // The file's opacity, or null for an opaque subject.
  const std::uint8_t* alpha = nullptr;
  // The clean screen's blue, green and red in 1/16 level.
  const std::int32_t* screen[3] = {nullptr, nullptr, nullptr};
  // 4096 * 256 / (e_B * (high clip - low clip)), and the despill weight
  // (0..256).
  const std::int32_t* gain = nullptr;
  const std::int32_t* spill = nullptr;
};

struct ScreenRowRule {
  int dominant = 1;
  // 4096 * (1 - low clip) / (high clip - low clip).
  std::int32_t offset = 4096;
};

// Writes the composite over `scene` to `out` (which may be the subject's
// row itself), and the opacity to `mask` unless it is null.
void ScreenCompositeRow(const ScreenRow& row, const ScreenRowRule& rule, const std::uint8_t* scene,
                        std::uint8_t* out, std::uint8_t* mask, std::size_t pixels);

// Writes the subject's own colours with its opacity, blue, green, red,
// alpha (not premultiplied), and the opacity to `mask` unless it is null.
void ScreenCutOutRow(const ScreenRow& row, const ScreenRowRule& rule, std::uint8_t* bgra, std::uint8_t* mask,
                     std::size_t pixels);

}  // namespace quorlin
