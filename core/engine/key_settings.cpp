/*
 * Builds KeySettings from the key colour and the tolerance text; each value is read as text,
 * turned into a number and truncated to an integer.
 */
#include "core/engine/key_settings.h"

namespace quorlin {
namespace {

std::int32_t ComponentOf(ColourValue colour, int which) {
  return TruncateToInteger(TextToNumber(ColorComponentText(colour, which)));
}

}  // namespace

KeySettings ReadKeySettings(ColourValue key_colour, std::string_view tolerance_text_gbk) {
  KeySettings settings;
  settings.tolerance = TruncateToInteger(TextToNumber(tolerance_text_gbk));
  settings.red = ComponentOf(key_colour, 1);
  settings.green = ComponentOf(key_colour, 2);
  settings.blue = ComponentOf(key_colour, 3);
  return settings;
}

}  // namespace quorlin
