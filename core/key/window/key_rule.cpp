/*
 * Copies the key colour and tolerance into a rule, clamps negative softness to 0, then builds the
 * opacity table from the clamped values.
 */
#include "core/key/window/key_rule.h"

namespace quorlin {

KeyRule MakeKeyRule(const KeySettings& key, std::int32_t softness) {
  KeyRule rule;
  rule.tolerance = key.tolerance;
  rule.red = key.red;
  rule.green = key.green;
  rule.blue = key.blue;
  rule.softness = softness < 0 ? 0 : softness;
  rule.opacity = MakeOpacityTable(rule.tolerance, rule.softness);
  return rule;
}

}  // namespace quorlin
