#include "core/engine/blend.h"

#include "core/engine/conversions.h"
#include "core/engine/panel_snapshot.h"

namespace quorlin {
namespace {

std::uint8_t MixByte(int m, int b, int o) {
  if (m == 0) return static_cast<std::uint8_t>(b);
  const double t = 255.0 - m;
  int x = b;
  for (int step = 0; step < 3; ++step) {
    const double a = x * t / 255.0;
    const double d = o * static_cast<double>(m) / 255.0;
    x = TruncateToInteger(a + d) & 0xFF;
  }
  return static_cast<std::uint8_t>(x);
}

}  // namespace

ByteArray BlendByMask(const ByteArray& base, const ByteArray& overlay, const ByteArray& mask,
                      const EventPump& pump) {
  const std::int64_t length = base.length();
  ByteArray out(static_cast<std::size_t>(length));
  // Every header byte is read through the checked accessor, so a base shorter
  // than a header is run-time error 1 at its first missing byte, the same
  // fault a base of a bare header meets at position 55; nothing is ever read
  // or written outside an array.
  for (std::int64_t i = 1; i <= kSnapshotHeaderSize; ++i) out.Set(i, base.At(i));

  std::int64_t i = kSnapshotHeaderSize + 1;
  do {
    pump();
    const int m = mask.At(i);
    const int b = base.At(i);
    const int o = overlay.At(i);
    out.Set(i, MixByte(m, b, o));
    ++i;
  } while (i <= length);
  return out;
}

}  // namespace quorlin
