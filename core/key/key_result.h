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
  // The subject's own shadow on the screen, where a keyer can tell it: one
  // channel at the subject's size, the opacity of black the shadow adds (0
  // where there is none). Kept apart from the picture so that a main
  // picture can lay it under the product on a new background, or leave it
  // out. No keyer fills it yet.
  std::optional<Image> shadow;
};

}  // namespace quorlin
