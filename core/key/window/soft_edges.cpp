#include "core/key/window/soft_edges.h"

namespace quorlin {

OpacityTable MakeOpacityTable(std::int32_t tolerance, std::int32_t softness) {
  OpacityTable table{};
  // 64 bits: the tolerance may be any 32-bit value the text gives.
  const std::int64_t t = tolerance;
  const std::int64_t s = softness < 0 ? 0 : softness;
  for (std::int64_t d = 0; d < 256; ++d) {
    std::int64_t opacity;
    if (d < t) {
      opacity = 0;
    } else if (d >= t + s) {
      opacity = 255;
    } else {
      opacity = (255 * (d - t + 1) * 2 + (s + 1)) / (2 * (s + 1));
    }
    table[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(opacity);
  }
  return table;
}

}  // namespace quorlin
