#pragma once

#include <optional>

#include "core/image/image.h"

namespace quorlin {

// What a keyer gives back for one subject, whichever keyer it is.
struct CompositeResult {
  // Blue, green, red over the scene, or blue, green, red, alpha for a cutout.
  Image picture;
  // With want_mask: the key mask, 0 backdrop, 255 subject.
  std::optional<Image> mask;
};

}  // namespace quorlin
