/*
 * Finds the key's dominant channel, then, row by row, clamps that channel to the larger of the
 * other two on subject pixels that are partly transparent or touch backdrop in their own row or
 * the rows above and below. DespillRow takes the index DominantChannel returns, and -1 makes it
 * change nothing.
 */
#include "core/key/window/despill.h"

#include <algorithm>

namespace quorlin {

int DominantChannel(const KeyRule& rule) {
  const int bgr[3] = {rule.blue, rule.green, rule.red};
  for (int c = 0; c < 3; ++c) {
    // The comparisons are strict, so a tie for largest, such as blue 200, green 200, red 10, finds
    // no channel and returns -1.
    if (bgr[c] > bgr[(c + 1) % 3] && bgr[c] > bgr[(c + 2) % 3]) return c;
  }
  return -1;
}

namespace {

// Whether a row has backdrop at x - 1, x or x + 1.
bool BackdropAround(const std::uint8_t* opacity, std::size_t x, std::size_t pixels) {
  // A null row lies beyond the picture, so it has no backdrop.
  if (opacity == nullptr) return false;
  if (opacity[x] == 0) return true;
  if (x > 0 && opacity[x - 1] == 0) return true;
  return x + 1 < pixels && opacity[x + 1] == 0;
}

}  // namespace

void DespillRow(std::uint8_t* bgr, const std::uint8_t* above, const std::uint8_t* opacity,
                const std::uint8_t* below, std::size_t pixels, int dominant_channel) {
  if (dominant_channel < 0 || dominant_channel > 2) return;
  const int other1 = (dominant_channel + 1) % 3;
  const int other2 = (dominant_channel + 2) % 3;
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::uint8_t a = opacity[x];
    if (a == 0) continue;
    const bool edge = a < 255 || BackdropAround(opacity, x, pixels) || BackdropAround(above, x, pixels) ||
                      BackdropAround(below, x, pixels);
    if (!edge) continue;
    std::uint8_t* pixel = bgr + 3 * x;
    const std::uint8_t limit = std::max(pixel[other1], pixel[other2]);
    if (pixel[dominant_channel] > limit) pixel[dominant_channel] = limit;
  }
}

}  // namespace quorlin
