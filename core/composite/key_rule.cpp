/*
 * Builds a KeyRule by reading the tolerance text and each key component the way the window does,
 * then clamps the softness and precomputes the rule's opacity table from the tolerance and
 * softness.
 */
#include "core/composite/key_rule.h"

namespace quorlin {
namespace {

int ComponentOf(ColorValue colour, int which) {
  return TruncateToInteger(TextToNumber(ColorComponentText(colour, which)));
}

}  // namespace

KeyRule MakeKeyRule(ColorValue key_colour, std::string_view tolerance_text_gbk, std::int32_t softness) {
  KeyRule rule;
  rule.tolerance = TruncateToInteger(TextToNumber(tolerance_text_gbk));
  rule.red = ComponentOf(key_colour, 1);
  rule.green = ComponentOf(key_colour, 2);
  // Components 1, 2 and 3 fill red, green and blue; a negative softness is taken as 0 before the
  // table is built.
  rule.blue = ComponentOf(key_colour, 3);
  rule.softness = softness < 0 ? 0 : softness;
  rule.opacity = MakeOpacityTable(rule.tolerance, rule.softness);
  return rule;
}

}  // namespace quorlin
