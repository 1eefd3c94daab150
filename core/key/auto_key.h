#pragma once

#include <optional>

#include "core/engine/conversions.h"
#include "core/image/image.h"

namespace quorlin {

// The auto key: the colour the subject's border shows most, taken as the
// backdrop's colour.
//
// The border is the outermost ring of pixels (the top and bottom rows and
// the left and right columns, each pixel counted once). Pixels the file
// makes more than half transparent (alpha below 128) are left out: they show
// no backdrop. Photographs never repeat one colour exactly, so the counting
// is done in bins of 8 x 8 x 8 levels (the top five bits of blue, green and
// red); the fullest bin wins, the lowest bin number on a tie, and the key is
// the mean colour of the border pixels in that bin, each channel rounded to
// the nearest integer (halves up).
//
// None when no border pixel counts (a border that is wholly transparent).
std::optional<ColourValue> FindAutoKey(const Image& bgr, const Image* alpha);

}  // namespace quorlin
