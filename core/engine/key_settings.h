#pragma once

#include <cstdint>
#include <string_view>

#include "core/engine/conversions.h"

namespace quorlin {

// The key colour's components and the tolerance as every key rule reads
// them, the window's panels and full-size compositing alike.
struct KeySettings {
  // Components 0..255 for any colour the picker gives.
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 255;
  // Any 32-bit value: a text without a number is 0, a huge one saturates.
  std::int32_t tolerance = 100;
};

// Reads the settings the way the tool has always read them: the tolerance
// is TruncateToInteger(TextToNumber(text)) on the edit box's text in GBK
// (full-width digits and signs count), and each key component takes the
// trip through ColorComponentText and back.
KeySettings ReadKeySettings(ColourValue key_colour, std::string_view tolerance_text_gbk);

}  // namespace quorlin
