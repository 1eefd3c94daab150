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
  // The opacity of the black a shadow kept lays under the subject (one
  // channel, the subject's size), 0 where there is none; absent when the
  // keyer keeps no shadow.
  std::optional<Image> shadow;
};

}  // namespace quorlin
