#pragma once

#include <cstdint>
#include <string_view>

#include "core/composite/soft_edges.h"
#include "core/engine/conversions.h"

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

// Reads the settings exactly as the window's key mask does: the tolerance
// is TruncateToInteger(TextToNumber(text)) on the GBK text, and each key
// component takes the trip through ColorComponentText and back. Softness
// below 0 counts as 0.
KeyRule MakeKeyRule(ColorValue key_colour, std::string_view tolerance_text_gbk, std::int32_t softness = 0);

}  // namespace quorlin
