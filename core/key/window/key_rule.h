#pragma once

#include <cstdint>

#include "core/engine/key_settings.h"
#include "core/key/window/soft_edges.h"

namespace quorlin {

// The key colour, tolerance and softness as one full-size composite uses
// them.
struct KeyRule {
  // Key components 0..255.
  int red = 0;
  int green = 0;
  int blue = 255;
  // The tolerance T as the window reads it; any 32-bit value.
  std::int32_t tolerance = 100;
  // The width of the soft ramp beyond the tolerance; 0 for the window's
  // black-and-white rule.
  std::int32_t softness = 0;
  OpacityTable opacity{};
};

// The rule for the key and tolerance as the window's key mask reads them
// (ReadKeySettings), with a soft ramp `softness` levels wide; softness below
// 0 counts as 0.
KeyRule MakeKeyRule(const KeySettings& key, std::int32_t softness = 0);

}  // namespace quorlin
