#pragma once

#include <cstddef>
#include <cstdint>

#include "core/key/window/key_rule.h"

namespace quorlin {

// Despill: removes the key's colour cast from the subject's edge pixels,
// where light bounced off the backdrop tints the subject.
//
// The cast is taken along the key's dominant channel, the one whose key
// component is strictly larger than both others (blue for pure blue, green
// for a green screen). A key without one (grey, or two equal largest
// components) has no cast to remove, and despill changes nothing.
//
// An edge pixel is a subject pixel (opacity above 0) that is either partly
// transparent (opacity below 255: the soft ramp, or the file's own
// transparency) or touches the backdrop: one of its eight neighbours has
// opacity 0. Neighbours outside the picture do not count.
//
// On an edge pixel the dominant channel is limited to the larger of the two
// other channels: a pixel bluer than it is red or green, next to a blue
// backdrop, loses that excess; a pixel that is not tinted keeps its colour.
//
// Returns the dominant channel as a byte offset within a blue-green-red
// pixel (0 blue, 1 green, 2 red), or -1 when the key has none.
int DominantChannel(const KeyRule& rule);

// Despills one row of blue-green-red pixels in place. `opacity` is the row's
// opacity, `above` and `below` those of the neighbouring rows (null at the
// picture's top and bottom edge).
void DespillRow(std::uint8_t* bgr, const std::uint8_t* above, const std::uint8_t* opacity,
                const std::uint8_t* below, std::size_t pixels, int dominant_channel);

}  // namespace quorlin
