#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/image/image.h"
#include "core/key/window/key_rule.h"

namespace quorlin {

// The opacity of each pixel of a blue-green-red row under the key rule: the
// rule's opacity table at the pixel's largest channel distance from the key.
// With `alpha` (the subject's own transparency, one byte a pixel) the two
// multiply, rounded: a pixel transparent in the file shows the scene
// whatever its colour. `alpha` may be null for an opaque subject.
void KeyOpacityRow(const std::uint8_t* bgr, const std::uint8_t* alpha, std::size_t pixels, const KeyRule& rule,
                   std::uint8_t* opacity);

// The key mask of a whole subject at its own size, as a grey picture in the
// window's colours: 0 (black) for backdrop, 255 (white) for subject, and the
// soft ramp or partial transparency in between. None when the memory
// cannot be had.
std::optional<Image> BuildFullSizeMask(const Image& bgr, const Image* alpha, const KeyRule& rule);

}  // namespace quorlin
